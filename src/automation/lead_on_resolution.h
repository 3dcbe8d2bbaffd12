// Lead-on line resolution: which of a dropped bar's lead-on lines the
// aircraft the sensor chose will take, from its flight plan and the runways
// active for departure, with the reason text the scope shows and LEAD.log
// prints; and what the controller's pick means for a bar in the current
// visibility regime. Pure; any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "automation/lead_on_sensor.h"
#include "state/records.h"

// One line of the bar, in the bar's line order.
struct LeadOnChoice {
  std::string id;
  std::string rwy;  // empty for a line that crosses the runway
  std::string note;
  bool def = false;   // the bar's default line
  bool inop = false;  // out of service
};

// The line resolved for the bar.
struct LeadOnLineHit {
  int index = -1;           // -1: none
  std::string subject;      // callsign; empty when none
  std::string reason;
  bool ambiguous = false;   // several candidates and no single default: the controller must pick
};

// What a pick (or no pick) means for the bar.
struct LeadOnStatus {
  int index = -1;  // a line, -1 none, kEveryPickedLine
  bool automaticAllowed = false;
  std::string text;
};

// The pick value for "every line the controller picked".
inline constexpr int kEveryPickedLine = -2;

LeadOnLineHit ResolveLeadOnLine(const BarSummary& summary, const std::vector<LeadOnChoice>& choices,
                                const std::vector<BarTarget>& targets, const std::set<std::string>& departureRunways,
                                bool lvpOn, const LeadOnTuning& tuning);

// One of `candidates` (indices into `choices`): the only one, else the only
// default among them; `label` names them in the reason ("22 -> A-22-22").
LeadOnLineHit ChooseDefaultLeadOnLine(const std::vector<LeadOnChoice>& choices, const std::vector<int>& candidates,
                                      const std::string& label);

// True when neither is empty and they are equal, or a '/' part of one
// equals a '/' part of the other ("09L/27R" matches "27R").
bool MatchesAnyAlternative(const std::string& a, const std::string& b);

// True when some non-empty element of `names` matches `name` by
// MatchesAnyAlternative.
bool MatchesAnyInSet(const std::set<std::string>& names, const std::string& name);

// `pick`: none (no entry), a line index, or a negative value (kEveryPickedLine
// for the lines of a non-zero pick, -1 for "all off"); `lines` the bar's line
// count, `lvpClass` its "lvp" class.
LeadOnStatus DescribeBarLeadOnStatus(std::optional<int> pick, int lines, int lvpClass, bool lvpOn);
