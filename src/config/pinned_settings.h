// The settings side of settings pinned by the service: whether a key is
// pinned, the user's own values kept aside while a pin lasts, and the two
// documents the settings file needs from them (what is saved, and how an
// outside edit is adopted without unpinning anything). The cache of the
// service's document and its fetching live with the service code; this is
// what settings persistence relies on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Host thread only. A pinned-settings document is applied to the model.
extern bool vaccInForce;
// Host thread only. The "forced" object of the applied document: settings
// path (dotted for nested keys) -> {"value": pinned value, ...}.
extern nlohmann::json pinnedForcedSettings;
// Host thread only; always an object. Settings path -> the user's own value
// of a pinned setting, kept while the pin lasts and never saved.
extern nlohmann::json pinnedUserValues;
// Host thread only. The revision of the applied document ("" when none).
extern std::string pinnedRevision;

// True when pinned settings are in force and one is named exactly `key` (no
// path splitting). Host thread.
bool IsSettingPinned(const std::string& key);

// True when the setting the menu row `id` changes is pinned by the service
// (IsSettingPinned of SettingKeyForMenuId). Host thread.
bool IsMenuRowPinned(std::string_view id);

// True for the settings paths a region may pin: the display and automation
// settings the menu, the chat command and the number edits change, and
// paths in the light palette ("barColors", "commonColors" and below). Never
// the token, the log switch, file paths, window positions or "hideBars".
// Pure.
bool IsPinnableSettingPath(std::string_view path);

// ---------------------------------------------------------------- dotted paths (pure)

// The parts between '.' characters, empty parts kept: "a..b" -> {"a", "", "b"}.
std::vector<std::string> SplitDotted(std::string_view text);
// The value at `path` below `root`, or nullptr when a part is missing or a
// value on the way is not an object. An empty path is the root itself.
const nlohmann::json* FindJsonPath(const nlohmann::json& root, std::string_view path);
// Writes a copy of `value` at `path`, turning every non-object on the way
// (the root included) into an object.
void SetJsonPath(nlohmann::json& root, std::string_view path, const nlohmann::json& value);
// Erases the member at `path`; silently nothing when the way is missing.
void EraseJsonPath(nlohmann::json& root, std::string_view path);

// `settings` with every pinned path put back to the user's own value, or
// erased when the user had none: the user's view of the settings.
nlohmann::json ApplyDottedOverrides(const nlohmann::json& settings,
                                    const nlohmann::json& userValues,
                                    const nlohmann::json& forced);
// `settings` going from the pins of `previous` to those of `next` (each a
// "forced" object, or null for none): a path no longer pinned gets the
// user's own value back from `userValues` (which forgets it); a newly pinned
// path has its value saved into `userValues` first (or forgotten when the
// settings lack it); every path of `next` then takes its pinned value.
nlohmann::json OverlayJsonObject(const nlohmann::json& settings, nlohmann::json& userValues,
                                 const nlohmann::json& previous, const nlohmann::json& next);
// `settings` with every pinned value on top; the values it covers are saved
// into `userValues` first.
nlohmann::json OverlayForcedSettings(const nlohmann::json& settings, nlohmann::json& userValues,
                                     const nlohmann::json& forced);

// ---------------------------------------------------------------- settings file hooks
// Host thread; the caller does not hold stateMutex (the applies and builds
// take it themselves).

// The document saved to settings.json and kept as the merge base: the model
// with pinned settings back at the user's own values.
nlohmann::json BuildSettingsToSave();

// Applies a document merged from an outside edit; pins stay on top. Ignored
// key paths go to ignoredKeys.
void AdoptMergedSettings(const nlohmann::json& merged);

// Around loading settings.json while pins are in force: the first puts the
// user's own values back into the model, the second the pinned ones on top.
void RestoreUserValuesOfPinnedSettings();
void ReapplyPinnedSettings();
