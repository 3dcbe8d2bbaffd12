/*
 * Holds the one settingsStore and points it at the current paths; assigning a fresh SettingsStore
 * wipes the paths too, so they are set after it.
 */
#include "config/settings_store.h"

#include "config/settings_apply.h"
#include "util/paths.h"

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
