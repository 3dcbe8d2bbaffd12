/*
 * Reduces each light-status document to its boolean automation lights and keeps one such set per
 * airport, ordered by when the reads began, not by when their answers arrived.
 */
#include "state/served_lights.h"

#include "state/shared_state.h"

std::map<std::string, ServedAutomationLights> servedAutomationLights;

bool IsAutomationLightName(const std::string& name) {
  return name.starts_with("REL-") || name.starts_with("LEAD-") || name.starts_with("THL-");
}

void NoteServedAutomationLights(const std::string& airport, const nlohmann::json& status, double readBegan,
                                double now) {
  std::map<std::string, bool> lights;
  if (status.is_object()) {
    for (const auto& [name, value] : status.items()) {
      // The type check comes first because get<bool>() throws on a value that is not a boolean.
      if (value.is_boolean() && IsAutomationLightName(name)) lights.emplace(name, value.get<bool>());
    }
  }
  // Creates the airport's record at its first read, with readBegan 0.0. An answer whose read began
  // at the same moment as the stored one is still taken.
  ServedAutomationLights& served = servedAutomationLights[airport];
  // An answer that overtook a newer one says nothing newer.
  if (readBegan < served.readBegan) return;
  const bool changed = served.lights != lights;
  served.readBegan = readBegan;
  served.answeredAt = now;
  if (changed) served.lights = std::move(lights);
  if (changed || served.laneWaits) WakeLightSender();
}
