/*
 * Decides which lead-on line suits the aircraft at a bar, and words the reason for the controller.
 * ResolveLeadOnLine finds the subject, narrows the lines to a runway or to crossing lines, and
 * leaves the final pick to ChooseDefaultLeadOnLine. DescribeBarLeadOnStatus handles the
 * controller's menu pick and says when the automatic choice may be used instead. All of it works
 * on its arguments alone and keeps no state; line indices are positions in the bar's list of
 * choices.
 */
#include "automation/lead_on_resolution.h"

#include "util/text.h"

namespace {

// Whether the bar holds traffic in this visibility regime.
bool IsHoldingPosition(int lvpClass, bool lvpOn) { return (lvpClass & (lvpOn ? 2 : 1)) != 0; }

const char* RegimeName(bool lvpOn) { return lvpOn ? "LVP" : "normal ops"; }

// The candidates with a runway (matching by `matches`) that are in service.
template <typename Match>
std::vector<int> RunwayCandidates(const std::vector<LeadOnChoice>& choices, Match matches) {
  std::vector<int> candidates;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const LeadOnChoice& c = choices[i];
    if (!c.rwy.empty() && !c.inop && matches(c.rwy)) candidates.push_back(static_cast<int>(i));
  }
  return candidates;
}

}  // namespace

// Names may list alternatives split at slashes, and one shared part is enough: "27L/27R" matches
// "27R". An empty name matches nothing, not even another empty one.
bool MatchesAnyAlternative(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  const std::vector<std::string> left = SplitAtSlash(a);
  const std::vector<std::string> right = SplitAtSlash(b);
  for (const std::string& l : left)
    for (const std::string& r : right)
      if (l == r) return true;
  return false;
}

bool MatchesAnyInSet(const std::set<std::string>& names, const std::string& name) {
  for (const std::string& element : names)
    if (!element.empty() && MatchesAnyAlternative(element, name)) return true;
  return false;
}

// A single candidate is taken without looking at its default flag. Among several, exactly one must
// be the default: three candidates with one default give that line, while none or two defaults
// give an ambiguous hit with no line chosen.
LeadOnLineHit ChooseDefaultLeadOnLine(const std::vector<LeadOnChoice>& choices, const std::vector<int>& candidates,
                                      const std::string& label) {
  LeadOnLineHit hit;
  if (candidates.empty()) {
    hit.reason = "no " + label + " line at this bar";
    return hit;
  }
  if (candidates.size() == 1) {
    hit.index = candidates[0];
    hit.reason = label + " -> " + choices[candidates[0]].id;
    return hit;
  }
  std::vector<int> defaults;
  for (int i : candidates)
    if (choices[i].def) defaults.push_back(i);
  if (defaults.size() == 1) {
    const LeadOnChoice& c = choices[defaults[0]];
    hit.index = defaults[0];
    hit.reason = label + " -> " + c.id + (c.note.empty() ? "" : " (" + c.note + ")") + ", the default";
    return hit;
  }
  hit.ambiguous = true;
  hit.reason = std::to_string(candidates.size()) + " " + label + " lines and " +
               (defaults.empty() ? "no default" : "several defaults") +
               " - pick one, or mark a default in the editor";
  return hit;
}

// The checks run from the bar to the aircraft, and the first that fails supplies the reason. The
// early answers carry no subject; once an aircraft is found its callsign is set even when no line
// could be chosen.
LeadOnLineHit ResolveLeadOnLine(const BarSummary& summary, const std::vector<LeadOnChoice>& choices,
                                const std::vector<BarTarget>& targets, const std::set<std::string>& departureRunways,
                                bool lvpOn, const LeadOnTuning& tuning) {
  LeadOnLineHit none;
  if (choices.empty()) {
    none.reason = "no lead-on lines authored at this bar";
    return none;
  }
  bool anyInService = false;
  for (const LeadOnChoice& c : choices) anyInService = anyInService || !c.inop;
  if (!anyInService) {
    none.reason = "every lead-on line at this bar is out of service";
    return none;
  }
  // Bit 1 of the class stands for normal operations and bit 2 for LVP, so a bar of class 1
  // resolves nothing while LVP is on and one of class 3 resolves in both.
  if (!IsHoldingPosition(summary.lvp, lvpOn)) {
    none.reason = std::string("bar is not the holding position in ") + RegimeName(lvpOn);
    return none;
  }
  const int subjectIndex = ClassifyBarTraffic(targets, summary, tuning);
  if (subjectIndex < 0) {
    none.reason = "no traffic at the bar";
    return none;
  }
  const BarTarget& subject = targets[subjectIndex];
  // A line without a runway counts as a crossing line; it serves aircraft not departing here and
  // is the fallback for departures.
  std::vector<int> crossing;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].rwy.empty() && !choices[i].inop) crossing.push_back(static_cast<int>(i));

  LeadOnLineHit hit;
  const std::string& runway = subject.departureRunway;
  if (subject.departingHere && MatchesAnyInSet(departureRunways, runway)) {
    const std::vector<int> onto =
        RunwayCandidates(choices, [&](const std::string& rwy) { return MatchesAnyAlternative(rwy, runway); });
    // The fallback to crossing lines applies only when no line leads onto the runway; several such
    // lines without a clear default stay ambiguous.
    if (!onto.empty()) {
      hit = ChooseDefaultLeadOnLine(choices, onto, runway);
    } else {
      hit = ChooseDefaultLeadOnLine(choices, crossing, "crossing");
      hit.reason = subject.callsign + ": departing " + runway + ", no line here for it - " + hit.reason;
    }
  } else if (subject.departingHere) {
    // Without a usable runway assignment, the lines themselves may settle it, provided they lead
    // onto one active end only.
    const std::vector<int> active =
        RunwayCandidates(choices, [&](const std::string& rwy) { return MatchesAnyInSet(departureRunways, rwy); });
    // Ends are compared as written: two lines for "27L" make one end, while "27L" and "27L/27R"
    // make two and send the choice to the crossing lines.
    std::set<std::string> ends;
    for (int i : active) ends.insert(choices[i].rwy);
    const std::string assigned =
        runway.empty() ? std::string("no departure runway assigned") : runway + " assigned but not active for departures";
    if (ends.size() == 1) {
      hit = ChooseDefaultLeadOnLine(choices, active, *ends.begin());
      // The reason is wrapped after the choice, because it quotes the text the choice has just
      // produced.
      hit.reason = subject.callsign + ": " + assigned + " - resolved to " + hit.reason;
    } else {
      hit = ChooseDefaultLeadOnLine(choices, crossing, "crossing");
      hit.reason = subject.callsign + ": " + assigned +
                   (ends.size() > 1 ? ", and this bar leads onto several active ends" : "") + " - " + hit.reason;
    }
  } else {
    hit = ChooseDefaultLeadOnLine(choices, crossing, "crossing");
    hit.reason = subject.callsign + ": not departing this field - " + hit.reason;
  }
  hit.subject = subject.callsign;
  return hit;
}

// An index at or beyond the number of lines is treated like no pick: with three lines, a pick of 5
// falls through to the automatic choice if the regime allows it.
LeadOnStatus DescribeBarLeadOnStatus(std::optional<int> pick, int lines, int lvpClass, bool lvpOn) {
  const bool regimeOk = IsHoldingPosition(lvpClass, lvpOn);
  const std::string regime = RegimeName(lvpOn);
  LeadOnStatus status;
  // Compared before the range tests below, so this special value is not taken for an index or for
  // the all-off pick.
  if (pick && *pick == kEveryPickedLine) {
    if (lines <= 0) {
      status.text = "no lead-on lines authored at this bar";
    } else if (regimeOk) {
      status.index = kEveryPickedLine;
      status.text = "every line lit - picked from the bar menu";
    } else {
      status.text = "bar is not the holding position in " + regime + " - the pick lights nothing";
    }
  } else if (pick && *pick < 0) {
    // Switching all lines off needs no regime check, since it lights nothing.
    status.text = "all lines off - picked from the bar menu";
  } else if (pick && *pick < lines) {
    if (regimeOk) {
      status.index = *pick;
    } else {
      status.text = "bar is not the holding position in " + regime + " - the pick lights nothing";
    }
  } else if (regimeOk) {
    // The only branch that permits the automatic choice; a valid pick, even one the regime blocks,
    // keeps it off.
    status.automaticAllowed = true;
  } else {
    status.text = "bar is not the holding position in " + regime + " - regime-dark is not a clearance";
  }
  return status;
}
