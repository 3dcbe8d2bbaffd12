// settings.json and the token file "varnoke-token.txt" in the plug-in folder:
// loading, saving with a three-way merge against outside edits, and watching
// for changes. Host thread only; the functions here take stateMutex
// themselves where they touch the model, so the caller does not hold it.
//
// A broken settings.json (unreadable, not JSON, not an object) is reported
// and never written until a later load succeeds. The token normally lives in
// the token file alone; while that cannot be written, settings.json carries
// it too.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sys/files.h"

// What reading settings.json gave.
struct JsonFileResult {
  bool missing = false;
  bool failed = false;
  std::string error;  // when failed: "could not be opened", "error at line L, column C", ...
  nlohmann::json document;
};

// What loading the two files gave.
struct SettingsLoadResult {
  bool missing = false;  // no settings.json: nothing applied
  bool failed = false;   // settings.json broken: nothing applied
  std::string error;
  std::vector<std::string> ignored;  // key paths the apply could not use
  bool tokenFileRejected = false;    // the token file holds no usable token
  bool tokenFileOversized = false;   // the token file, or its token, is too long for a token
  // The token file is a symbolic link holding one token and settings.json
  // keeps another, set here while the link could not take it: that one is
  // in force.
  bool settingsTokenOverLink = false;
};

// The two files' bookkeeping. Host thread only.
struct SettingsStore {
  std::string settingsPath;  // plug-in folder + "/settings.json"
  std::string tokenPath;     // plug-in folder + "/varnoke-token.txt"
  FileStamp knownStamp;      // settings.json as last read or written here
  // The merge base: the document current at the last load or write; null
  // before the first.
  nlohmann::json loadedDocument;
  // settings.json exists but cannot be opened or parsed, or is not an object;
  // nothing is written to it while set.
  bool settingsBroken = false;
  bool settingsWriteFailed = false;  // the last write of settings.json failed
  std::string tokenInFile;    // the token as last read from or written to the token file
  int tokenFileWarning = 0;   // 0 none, 1 a token-file write failed and the warning is due, 2 shown
  FileStamp lastSeenStamp;    // a foreign stamp waiting for its second sighting; or all zero
  std::set<std::string> linksNoticed;  // the files found to be symbolic links, said once
  std::vector<std::string> notices;    // chat lines for the next TakeSettingsNotices

  // Reads and parses settings.json; sets knownStamp (taken before reading)
  // and settingsBroken.
  JsonFileResult ReadJsonFile();

  // Makes the token file hold `token` and a line break (an empty token: the
  // line break alone), owner-only; true when it does. Nothing is written when
  // it already holds it. A failure arms the one-time warning.
  bool WriteTokenFile(const std::string& token);

  // True when `token` is not empty and the token file does not hold it, so
  // settings.json must carry it. Reads the store only; the settings build
  // calls it while holding stateMutex.
  bool TokenNeedsSettingsCopy(const std::string& token) const;

  // The token file is a symbolic link: read through, never written, so a
  // token set while it is one lives in settings.json.
  bool TokenFileIsLink() const { return IsSymbolicLink(tokenPath); }

  // Writes the document of `build` to settings.json, atomically. When the
  // file changed since it was last read or written here, the outside edit is
  // first merged three ways (base loadedDocument, mine build(), theirs the
  // file) and the merge handed to `adopt`, so the written file keeps both
  // sides. False, nothing written, while settingsBroken, when the changed
  // file cannot be read or parsed, or when the write fails.
  bool WriteSettingsFile(const std::function<nlohmann::json()>& build,
                         const std::function<void(const nlohmann::json&)>& adopt);

 private:
  bool WriteSettingsFileOnce(const std::function<nlohmann::json()>& build,
                             const std::function<void(const nlohmann::json&)>& adopt);
};
extern SettingsStore settingsStore;

// Fills settingsPath and tokenPath. When the plug-in folder moved (tests
// only), the bookkeeping of the old folder's files is dropped.
void EnsureSettingsPaths();

// "line L, column C" of the 1-based character `position` of `text`.
std::string LineColumnText(std::string_view text, size_t position);

// The largest settings.json read: real files hold a few kilobytes, and an
// outside edit must not stall the host thread for seconds.
inline constexpr std::uint64_t kSettingsFileMaxBytes = 1024 * 1024;

// Reads settings.json at `path` as a JSON object (comments allowed) into
// `document`. Returns 1 when read, 0 when the file does not exist, -1 when it
// is unusable, with `error` saying why: "could not be opened", "larger than
// 1 MB (N bytes)", "nested deeper than 64 levels", "error at line L, column
// C", "not a JSON object". Host thread.
int ReadSettingsDocument(const std::string& path, nlohmann::json& document, std::string& error);

// The token in the token file's bytes: a leading UTF-8 byte-order mark and
// white space skipped, the first line only, trailing blanks and tabs dropped.
std::string CleanTokenText(std::string_view raw);

// Reads the token file and settings.json and applies them to the model (the
// token first). Nothing of a missing or broken settings.json is applied.
SettingsLoadResult LoadSettings();

// The chat lines a load asks for (none for a clean or missing file).
std::vector<std::string> SettingsLoadMessages(const SettingsLoadResult& result);

// Writes the token file, then settings.json from the model; true when
// settings.json was written.
bool SaveSettings();

// What a confirmation adds when the change could not be saved (SaveSettings
// gave false): " - for this session only (settings.json cannot be
// written)"; nothing when it was saved. Pure.
std::string SessionOnlyNote(bool saved);

// One watcher step: true when settings.json carries a foreign stamp (not the
// one last read or written here) seen on the previous call too, so it is due
// for a reload. A stamp must hold still for two calls, so an editor's
// half-written save is not read.
bool SettingsFileChangeSettled();

// Chat lines the watcher owes: that a settings file is a symbolic link (once
// per file), key paths ignored while adopting an outside edit, and the
// one-time warning that the token file could not be written. Empties what it
// reports.
std::vector<std::string> TakeSettingsNotices();

// Test only: forgets every file's bookkeeping and ignoredKeys.
void ResetSettingsStoreForTest();
