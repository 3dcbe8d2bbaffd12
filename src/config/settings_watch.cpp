// Watching settings.json for edits made outside the plug-in.
#include "config/settings_apply.h"
#include "config/settings_store.h"

// Compares the file's stamp with two remembered ones. A foreign stamp is stored on its first
// sighting, reported when the next call finds it again, and a different foreign stamp starts the
// wait over.
bool SettingsFileChangeSettled() {
  EnsureSettingsPaths();
  const FileStamp stamp = GetFileStamp(settingsStore.settingsPath);
  if (!stamp.exists || stamp == settingsStore.knownStamp) {
    settingsStore.lastSeenStamp = FileStamp{};
    return false;
  }
  if (stamp == settingsStore.lastSeenStamp) {
    // Cleared once reported: if knownStamp is not updated by then, the same stamp needs two more
    // calls to be reported again.
    settingsStore.lastSeenStamp = FileStamp{};
    return true;
  }
  settingsStore.lastSeenStamp = stamp;
  return false;
}

std::vector<std::string> TakeSettingsNotices() {
  std::vector<std::string> lines = std::move(settingsStore.notices);
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  settingsStore.notices.clear();
  if (!ignoredKeys.empty()) {
    std::string paths;
    for (const std::string& path : ignoredKeys) paths += (paths.empty() ? "" : ", ") + path;
    ignoredKeys.clear();
    lines.push_back("settings.json: ignored " + paths);
  }
  if (settingsStore.tokenFileWarning == 1) {
    settingsStore.tokenFileWarning = 2;
    // Tested before the link case, because a settings.json that cannot be written cannot keep the
    // token, whatever stopped the token file.
    if (settingsStore.settingsBroken || settingsStore.settingsWriteFailed) {
      lines.push_back("varnoke-token.txt could not be written - the token is kept for this session only.");
    } else if (settingsStore.TokenFileIsLink()) {
      lines.push_back(
          "varnoke-token.txt is a symbolic link, which Varnoke never writes - the token is kept in settings.json.");
    } else {
      lines.push_back("varnoke-token.txt could not be written - the token is kept in settings.json until it can be.");
    }
  }
  return lines;
}
