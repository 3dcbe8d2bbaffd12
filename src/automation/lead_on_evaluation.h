// The lead-on evaluation: once per automation tick, for every stop bar with
// lead-on lines, which of its lines are lit, and what the service, the scope
// and the logs must hear of it. A line is lit for a clearance (its bar is
// dropped and the line is the one resolved for the coming aircraft, picked
// by the controller, or held for the aircraft that took it) or by the row
// judge (the bar is back on while traffic is still on the line).
//
// The engine is pure: it runs on copies of the shared tables and the tick's
// traffic (LeadOnInputs), keeps its own memory from tick to tick
// (LeadOnMemory) and returns everything it wants changed (LeadOnOutputs).
// lead_on_tick.h copies the inputs and applies the outputs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/lead_on_held_pick.h"
#include "automation/lead_on_layout.h"
#include "automation/lead_on_resolution.h"
#include "automation/lead_on_row_judge.h"
#include "automation/lead_on_sensor.h"
#include "automation/slot_table.h"
#include "state/lvp.h"
#include "state/records.h"
#include "state/traffic.h"

// The controller's lead-on settings.
struct LeadOnSettings {
  int leadShow = 1;     // 0 asks only, 1 mini window and ask, other: mini window only
  int leadMiniSec = 5;  // mini window seconds; below 1 until the bar is lit again
  bool leadAuto = true; // lines chosen by themselves
};

// Everything the evaluation reads, copied under stateMutex.
struct LeadOnInputs {
  double now = 0.0;           // NowSeconds
  std::int64_t nowNs = 0;     // SteadyNanoseconds at the same moment, for mini window expiries
  std::vector<LeadOnLine> lines;
  std::vector<StopBar> bars;
  std::set<std::string> activeDepartureRunways;      // key(ICAO, runway end)
  std::unordered_map<std::string, bool> barClaims;   // key(ICAO, runway) -> mine
  std::map<std::string, std::uint32_t> picks;        // leadOnPicks
  std::unordered_map<std::string, double> claimSyncTimes;  // ICAO -> NowSeconds of the last claims applied
  std::map<std::string, double> lightStatusStamps;
  std::unordered_set<std::string> inopKeys;          // key(ICAO, light name)
  LightStateSnapshot lightState;
  LeadOnTuning tuning;
  std::set<std::string> resendKeys;    // key(ICAO, line id): states the worker held back
  std::set<std::string> recentClears;  // key(ICAO, bar id): this scope's drops within 60 s
  bool controllerEligible = false;
  std::string connectedCallsign;
  LeadOnSettings settings;
  bool leadLog = false;  // LEAD.log is on
  // Bars and lines meet only the aircraft near them; false: every aircraft
  // meets every one (the plain way the benchmark compares with).
  bool pruneByDistance = true;
};

// A position seen of an aircraft, and when.
struct PositionSample {
  LatLon position;
  double time = 0.0;
  std::uint64_t pass = 0;  // the evaluation that last saw the aircraft
  int target = -1;         // its first target in that evaluation's snapshot
};

// Claim updates of an airport that did not show a bar as this controller's.
struct ClaimChangeCounter {
  double lastValue = -1.0;
  int count = 0;
  double firstTime = -1.0;
};

// What the evaluation keeps from one tick to the next: per aircraft by
// callsign; per bar and line by its slot in the installed map's layout (the
// tables move to a new map's slots by key, a key that left takes its memory
// with it); LEAD.log's throttle by bar key, as the log may be off while bars
// come and go. Host thread only.
struct LeadOnMemory {
  std::uint64_t passes = 0;  // evaluations so far
  LeadOnLayout layout;
  std::unordered_map<std::string, PositionSample> positionSamples;  // callsign
  std::unordered_map<std::string, std::string> subjectOwners;       // callsign -> bar key
  SlotTable<ClaimChangeCounter> claimChangeCounters;                // bar
  SlotTable<LeadOnPickEntry> heldPicks;                             // bar
  SlotTable<bool> lastBarOnState;                                   // bar
  SlotTable<LeadOnRowMemory> leadOnRows;                            // line
  SlotTable<bool> lineLitSent;                                      // line
  SlotTable<int> lastCutSent;                                       // line
  SlotTable<double> cutSentAt;                                      // line
  SlotTable<std::string> statusTexts;                               // bar: the last one logged
  SlotTable<bool> pendingResends;  // lines to post again when next evaluated
  std::unordered_map<std::string, std::string> leadLogSignatures;  // bar key
  std::unordered_map<std::string, double> leadLogTimes;            // bar key
};

// A line as the drawing shows it.
struct LeadOnLineDisplay {
  bool lit = false;
  int cut = 0;  // leading lights switched off behind the traffic
  friend bool operator==(const LeadOnLineDisplay&, const LeadOnLineDisplay&) = default;
};

// A change of a bar's mini window.
struct MiniWindowChange {
  std::string key;  // bar key
  bool erase = false;  // erase it unless both its flags are set; else (re)open it
  std::int64_t expiresAt = 0;  // steady ns; INT64_MAX never
  bool pinned = false;
};

// Everything the evaluation wants changed, in the order to apply. The
// tables per bar and line are over the slots of the evaluation's layout.
struct LeadOnOutputs {
  // ICAO -> {"LEAD-" + line id: lit}; the REL tick's documents go in the same map.
  std::map<std::string, nlohmann::json> stateDocuments;
  // (ICAO, {"id": "LEAD-" + line id, "on": true, "cut": n}) in order.
  std::vector<std::pair<std::string, std::string>> litLineCommands;
  SlotTable<LeadOnLineDisplay> lineStates;                        // line
  std::vector<MiniWindowChange> miniWindows;
  std::vector<StopBar> asksToAdd;
  std::vector<std::string> asksToRemove;                          // bar keys
  std::vector<std::pair<std::string, std::string>> pickWindowsToClose;  // (ICAO, bar id), when pinned
  std::vector<std::string> picksToErase;                          // bar keys
  SlotTable<std::string> statusTexts;                             // bar -> text to show
  SlotTable<std::optional<std::string>> subjects;                 // bar -> subject, or none
  SlotTable<bool> barsEvaluated;                                  // bar
  std::set<std::string> clearsConsumed;                           // bar keys of recentBarClears
  std::vector<std::string> logLines;                              // for the product log, in order
  std::string leadLog;  // the bars' LEAD.log text of this tick (without its time line); empty: none
};

// One evaluation. Pure over its arguments.
LeadOnOutputs EvaluateLeadOnTick(const LeadOnInputs& in, const TrafficSnapshot& traffic, LeadOnMemory& memory);

// The bar's centre, face and class for the sensor.
BarSummary SummariseBar(const StopBar& bar);

// The runway ends active for departure at `airport`.
std::set<std::string> GetBarMemo(const std::set<std::string>& activeDepartureRunways, const std::string& airport);

// Counts the claim updates (`value`, the time of the last one) that leave
// the bar not `mine`; true once at least `n` came over at least `t` seconds.
bool DetectRepeatedChanges(ClaimChangeCounter& counter, bool mine, bool present, double value, double now, int n,
                           double t);

// The 64-bit fingerprint of a polyline (never 0).
std::uint64_t PolylineFingerprint(const std::vector<LatLon>& polyline);

// "%.1f".
std::string FormatOneDecimal(double x);

// The texts shown and logged.
inline constexpr const char* kStaleStatusText = "light status unavailable - automatic ON paused; OFF available";
inline constexpr const char* kUnconfirmedText = "claim unconfirmed - holding what is lit, posting nothing";
