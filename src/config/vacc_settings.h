// Applying the settings a region pins (the document the service worker keeps
// in vaccSettings) to the settings model, and lifting them again, with the
// user's own values kept aside in pinnedUserValues.
#pragma once

#include <cstdint>

// What an apply changed, for the host timer's follow-up.
struct PinnedSettingsChange {
  bool changed = false;            // pins were applied, replaced or lifted
  bool ftgWindowChanged = false;   // "ftgAhead", "ftgBehind" or "ftgRollingWindow" moved
};

// Applies a new document generation (`appliedGeneration` is the one last
// seen, updated here), or lifts the pins when none is offered any more, and
// logs the "vACC settings: " line. Nothing changes while the generation
// stays. Host thread; the caller does not hold stateMutex.
PinnedSettingsChange ApplyVaccSettings(std::int64_t& appliedGeneration);
