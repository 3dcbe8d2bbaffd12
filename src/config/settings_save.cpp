// Writing the token file and settings.json from the model.
#include <mutex>

#include "config/pinned_settings.h"
#include "config/settings_layout.h"
#include "config/settings_merge.h"
#include "config/settings_store.h"
#include "state/shared_state.h"

using nlohmann::json;

bool SettingsStore::WriteSettingsFile(const std::function<json()>& build,
                                      const std::function<void(const json&)>& adopt) {
  settingsWriteFailed = !WriteSettingsFileOnce(build, adopt);
  return !settingsWriteFailed;
}

bool SettingsStore::WriteSettingsFileOnce(const std::function<json()>& build,
                                          const std::function<void(const json&)>& adopt) {
  if (settingsBroken) return false;

  const FileStamp current = GetFileStamp(settingsPath);
  if (current.exists && current != knownStamp) {
    // Someone edited the file since we last read or wrote it: keep their
    // changes and ours. A file we cannot use is left alone; the watcher will
    // reload it and report why.
    json theirs;
    std::string error;
    if (ReadSettingsDocument(settingsPath, theirs, error) != 1) return false;
    const json mine = build();
    const std::optional<json> merged =
        MergeJson3Way(loadedDocument.is_null() ? nullptr : &loadedDocument, &mine, &theirs);
    adopt(merged ? *merged : json::object());
  }

  const json document = build();
  std::string text;
  try {
    text = SettingsFileText(document);
  } catch (const json::exception&) {
    return false;  // a text that is not UTF-8 cannot be written; the file stays as it was
  }
  // Readable by its owner only while it carries the token.
  if (!WriteFileAtomically(settingsPath, text, document.contains("token") ? 0600 : 0644)) return false;
  knownStamp = GetFileStamp(settingsPath);
  loadedDocument = document;
  lastSeenStamp = FileStamp{};
  return true;
}

bool SaveSettings() {
  EnsureSettingsPaths();
  std::string token;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
  }
  // First, so that a token the file cannot hold goes into settings.json.
  settingsStore.WriteTokenFile(token);
  return settingsStore.WriteSettingsFile(BuildSettingsToSave, AdoptMergedSettings);
}

std::string SessionOnlyNote(bool saved) {
  return saved ? std::string() : " - for this session only (settings.json cannot be written)";
}
