#include "config/settings_store.h"

#include "config/paths.h"
#include "config/settings_apply.h"

SettingsStore settingsStore;

void EnsureSettingsPaths() {
  const std::string path = SettingsFilePath();
  if (path == settingsStore.settingsPath) return;
  if (!settingsStore.settingsPath.empty()) settingsStore = SettingsStore{};
  settingsStore.settingsPath = path;
  settingsStore.tokenPath = TokenFilePath();
}

void ResetSettingsStoreForTest() {
  settingsStore = SettingsStore{};
  ignoredKeys.clear();
}
