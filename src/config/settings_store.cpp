#include "config/settings_store.h"

SettingsStore settingsStore;

bool SaveSettings() { return false; }
