// The THL engine's per-runway step: the hold-down that keeps a red THL red
// for minDwell after the last red decision, the lit length, and what a
// decision sends (changes only), says and sounds. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "automation/thl_prediction.h"
#include "state/records.h"

// The last red decision of a runway and when it was made (NowSeconds; 0 for
// a runway never red).
struct ThlHold {
  double time = 0.0;
  ThlStateEntry entry;
};

// `raw` with the hold-down applied: a red decision is held; a clear one
// within minDwell of the last red replays that red. Updates `hold`.
ThlStateEntry EvaluateThlRunway(const ThlStateEntry& raw, ThlHold& hold, double now, double minDwell);

// The lit length in feet: the whole row, or up to a hazard lined up ahead
// (from thlStart to it, never negative).
std::int32_t ThlLitFeet(const ThlEngine& params, double hazardDistance);

// What one runway's decision does this tick.
struct ThlRunwayStep {
  bool rising = false;   // red now, not commanded on before
  bool falling = false;  // commanded on before, not red now
  std::int32_t feet = 0;
  std::optional<LightCommand> command;  // sent only on a change
  std::string chatText;                 // the red alert; empty unless rising
  bool playSound = false;               // the alert sound goes with it
};

// `lit` and `lastFeet` are what was last commanded; `recordingIdle` says the
// runway's recording holds no episode (only then does a rising command carry
// the callsigns); `soundOn` is the "thlSound" setting.
ThlRunwayStep StepThlRunway(const ThlEngine& params, const AutomationRunway& runway, const ThlStateEntry& decision,
                            bool lit, std::int32_t lastFeet, bool recordingIdle, bool soundOn);

// The command that puts a THL out: name "THL-" + designator, off, no length.
LightCommand ThlOffCommand(const std::string& airport, const std::string& designator);

// The product log's line for a THL command: "THL EGLL/27R -> ON 938 ft
// BAW1 <- DLH2 (anticipated)" (the callsigns and the note only when the
// command carries them), "THL EGLL/27R -> OFF".
std::string ThlCommandLogText(const LightCommand& command);

// The chat line of a new red: "THL 27R RED  BAW1 <- DLH2  (anticipated)".
std::string ThlAlertText(const std::string& designator, const ThlStateEntry& decision);

// The alert a runway's RED line told: the departure held and the hazard it
// is held for, as the runway's last red decision had them.
struct ThlToldAlert {
  std::string armed;
  std::string hazard;
};

// Notes the decision of the runway `key` in `told` (runway key -> its alert
// told) and says whether a rising red's line (and sound) goes out. A red
// whose departure and hazard are those of the alert told, with no decision
// of the runway other than red since, is that alert again (its runway left
// the THL runways for a while, say): its line is not said again. A decision
// not red ends the alert.
bool NoteThlAlert(std::unordered_map<std::string, ThlToldAlert>& told, const std::string& key,
                  const ThlStateEntry& decision, bool rising);
