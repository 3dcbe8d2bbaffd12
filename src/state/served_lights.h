// What the service's light status last showed of the automation's lights
// (REL, lead-on and THL states), per airport, with when the read that showed
// it began and was answered: the light lane compares the engines' decisions
// with it, and a read begun after a decision was taken is the only one that
// can tell it was undone. Written by every reader of an airport's light
// status (poll lanes, the worker's reads, the light lane's own posts, whose
// answers echo the status); guarded by stateMutex.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct ServedAutomationLights {
  double readBegan = 0.0;    // NowSeconds when the request of the read began
  double answeredAt = 0.0;   // NowSeconds when its answer was stored
  std::map<std::string, bool> lights;  // "REL-", "LEAD-", "THL-" members that are booleans
  // The light lane wants to hear of the airport's next read: it waits for
  // one to confirm a decision or to end the service's wait.
  bool laneWaits = false;
};

// ICAO (as read) -> what its last read showed. Guarded by stateMutex.
extern std::map<std::string, ServedAutomationLights> servedAutomationLights;

// True for the names of the automation's lights: "REL-", "LEAD-", "THL-". Pure.
bool IsAutomationLightName(const std::string& name);

// Stores the automation lights of `status` (a light-status document, an
// object: a light it does not name is dark there) read for `airport` by a request begun at
// `readBegan` and answered at `now`. Wakes the light lane when they changed
// or the lane waits for the read. Caller holds stateMutex.
void NoteServedAutomationLights(const std::string& airport, const nlohmann::json& status, double readBegan,
                                double now);
