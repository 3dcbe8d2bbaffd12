// Applying a settings object to the settings model: defaults, clamps, legacy
// keys and the key paths that had to be ignored. Host thread; the caller does
// not hold stateMutex (the apply holds it throughout).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/settings_reader.h"

// Key paths ignored by applies that have no caller to report them (adopting a
// merged document before a save). Host thread only; the settings watcher
// shows and empties it.
extern std::vector<std::string> ignoredKeys;

// Applies reader.value to the model, key by key, under stateMutex; the
// reader's list holds the ignored key paths afterwards. With `takeToken` the
// token becomes `fileToken` when that is not empty, else the "token" member
// when that is a usable token, else none; an unusable "token" is noted and
// leaves the token as it is. An unexpected failure stops the apply where it
// happened and notes "(the rest of the file)".
void ApplySettings(SettingsReader& reader, bool takeToken, const std::string& fileToken);

// Applies a copy of `settings` without its "hideBars" member and without the
// token; returns the ignored key paths. For pinned settings, which never
// change hideBars.
std::vector<std::string> ApplySettingsDocument(nlohmann::json settings);

// Applies `settings` without the token and appends the ignored key paths to
// ignoredKeys.
void ApplyMergedSettings(const nlohmann::json& settings);
