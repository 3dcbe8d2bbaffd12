// settings.json and the token file: loading, saving with a three-way merge
// against outside edits, and watching for changes. Host thread, except where
// a declaration says otherwise.
#pragma once

#include <string>

// The settings file's bookkeeping. Guarded by stateMutex where read by other
// threads; otherwise host thread.
struct SettingsStore {
  // settings.json exists but cannot be read, parsed or is not an object;
  // nothing is written to it while set.
  bool settingsBroken = false;
};
extern SettingsStore settingsStore;

// Writes the current settings to settings.json (merged with outside edits);
// true when the file was written.
bool SaveSettings();
