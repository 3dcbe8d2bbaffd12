/*
 * Turns a runway's THL state into light commands, log and chat texts and a sound cue.
 * EvaluateThlRunway holds a red for a minimum time, StepThlRunway compares a state with what is
 * lit and last sent, and NoteThlAlert remembers which alert was told. Nothing is stored here: the
 * caller keeps the hold, the lit flag, the last length and the told alerts between calls.
 */
#include "automation/thl_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

ThlStateEntry EvaluateThlRunway(const ThlStateEntry& raw, ThlHold& hold, double now, double minDwell) {
  if (raw.red) {
    hold = {now, raw};
    return raw;
  }
  // Each red restarts the dwell. With a dwell of 3 and the last red at 10, a clear at 12 still
  // returns that red entry; at 13 the clear passes.
  if (now - hold.time < minDwell) return hold.entry;
  return raw;
}

std::int32_t ThlLitFeet(const ThlEngine& p, double hazardDistance) {
  double length = p.thlLen;
  // With start 100, length 900 and a hazard at 600, 500 m are lit, sent as 1640 ft. A hazard short
  // of the start gives 0, and a distance of 0 or less lights the full length.
  if (hazardDistance > 0.0) length = std::max(0.0, std::min(hazardDistance - p.thlStart, p.thlLen));
  // std::round takes halves away from zero.
  return static_cast<std::int32_t>(std::round(length * 3.28084));
}

LightCommand ThlOffCommand(const std::string& airport, const std::string& designator) {
  LightCommand command;
  command.airport = airport;
  command.name = "THL-" + designator;
  command.on = false;
  command.length = -1;
  return command;
}

std::string ThlCommandLogText(const LightCommand& command) {
  const std::string designator = command.name.starts_with("THL-") ? command.name.substr(4) : command.name;
  std::string text = "THL " + command.airport + "/" + designator + " -> ";
  if (!command.on) return text + "OFF";
  text += "ON " + std::to_string(command.length) + " ft";
  if (!command.armed.empty() || !command.hazard.empty()) text += " " + command.armed + " <- " + command.hazard;
  if (command.predicted) text += " (anticipated)";
  return text;
}

std::string ThlAlertText(const std::string& designator, const ThlStateEntry& d) {
  std::string text = "THL " + designator + " RED";
  if (!d.armed.empty()) text += "  " + d.armed;
  if (!d.hazard.empty()) text += " <- " + d.hazard;
  if (d.anticipated) text += "  (anticipated)";
  return text;
}

ThlRunwayStep StepThlRunway(const ThlEngine& p, const AutomationRunway& runway, const ThlStateEntry& d, bool lit,
                            std::int32_t lastFeet, bool recordingIdle, bool soundOn) {
  ThlRunwayStep step;
  step.feet = ThlLitFeet(p, d.hazardDistance);
  step.rising = d.red && !lit;
  step.falling = lit && !d.red;
  // A length that creeps by 8 ft or less is not sent again.
  if (d.red != lit || (d.red && std::abs(step.feet - lastFeet) > 8)) {
    LightCommand command = ThlOffCommand(runway.airport, runway.designator);
    command.on = d.red;
    command.length = d.red ? step.feet : -1;
    // A mere change of length carries no aircraft names.
    if (step.rising && recordingIdle) {
      command.armed = d.armed;
      command.hazard = d.hazard;
      command.predicted = d.anticipated;
    }
    step.command = std::move(command);
  }
  if (step.rising) {
    step.chatText = ThlAlertText(runway.designator, d);
    step.playSound = d.anticipated && soundOn;
  }
  return step;
}

bool NoteThlAlert(std::unordered_map<std::string, ThlToldAlert>& told, const std::string& key,
                  const ThlStateEntry& d, bool rising) {
  // Forgetting the pair here lets the same two aircraft be told again at the next red.
  if (!d.red) {
    told.erase(key);
    return false;
  }
  const auto it = told.find(key);
  const bool same = it != told.end() && it->second.armed == d.armed && it->second.hazard == d.hazard;
  // A pair that changes during a red is recorded but not reported, since `rising` is false then.
  if (!same) told[key] = ThlToldAlert{d.armed, d.hazard};
  return rising && !same;
}
