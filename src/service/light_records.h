// What the light lane keeps of each automation light (REL, lead-on, THL) of
// an airport, and the rules that say from that record alone how the light's
// decision goes in a flush: with the other lights of its kind, in a post of
// its own, left out, or not yet. A light the service refused on its own goes
// in a post of its own for a minute, whatever it was decided to show; the
// decision it refused is left out for that minute and then offered again. A
// new decision goes once within kNewDecisionWait of being made, even while
// its kind backs off from a failure: the back-off paces only the re-sends of
// one decision. Pure.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One light's state as the service takes it: a member of a state map, or a
// whole single command ({"id": name, ...}).
struct LightStateEntry {
  nlohmann::json value;  // the member's value, or the whole command
  bool command = false;

  bool operator==(const LightStateEntry&) const = default;
};

// Light name -> its newest state, for one airport.
using LightStateEntries = std::map<std::string, LightStateEntry>;

// The state a light was decided to show: a member's boolean, a command's
// boolean "on"; none for anything else.
std::optional<bool> DecidedOn(const LightStateEntry& entry);

// Both show the light alike: the same on or off (a THL red whatever its
// length), or the same entry where either is neither.
bool SameDecision(const LightStateEntry& a, const LightStateEntry& b);

// A light refused on its own goes in a post of its own this long, and the
// decision refused is left out as long.
inline constexpr double kRefusedAloneFor = 60.0;
// A new decision waits for its kind's back-off at most this long.
inline constexpr double kNewDecisionWait = 10.0;

// A refusal at `refusedAt` (-1 none) still holds at `now`.
bool RefusedAlone(double refusedAt, double now);

// One automation light of one airport.
struct LightRecord {
  LightStateEntry decided;    // the engine's last decision
  bool kept = true;           // not taken yet: sent (again) when due
  bool failing = false;       // a post of it failed since it was last taken
  double takenAt = -1.0;      // NowSeconds when the service took `decided`; -1 not yet
  bool confirmed = false;     // a read begun after takenAt showed `decided`
  bool deferred = false;      // shown otherwise, sent again at resend.notBefore
  // Re-sends while the service shows the light otherwise; a newer decision
  // keeps them, a read showing the decision ends them.
  struct Resends {
    int count = 0;  // in a row
    double lastAt = -1e300;
    double notBefore = 0.0;
    double loggedAt = -1e300;
  } resend;
  double refusedAt = -1.0;    // the service last refused it on its own; -1 taken since, or never
  LightStateEntry refused;    // the decision it refused
  double madeAt = 0.0;        // when the oldest decision not yet tried was made
  bool tried = false;         // `decided` was posted at least once
};

// The record of a light decided `entry` at `now`; `older` its record so far
// (none for a light the lane does not keep). The failures, re-sends and
// refusal of the light carry over; a decision not tried yet keeps the time
// of the oldest untried one it replaces, so a light decided anew again and
// again still goes within kNewDecisionWait.
LightRecord Redecided(const LightRecord* older, const LightStateEntry& entry, double now);

// How a decision goes in a flush.
enum class LightWay {
  kWaits,        // kept until its kind's back-off ends, or its first try is due
  kLeftOut,      // the decision the service refused on its own a moment ago
  kAlone,        // in a post of its own: the service refused the light on its own a moment ago
  kWithItsKind,  // with the other lights of its kind
};

// How `entry`, the decision of a light whose record is `record` (none
// yet: null), goes at `now`; `kindDue`: its kind at the airport does not
// back off (or its back-off is over).
LightWay WayOf(const LightRecord* record, const LightStateEntry& entry, bool kindDue, double now);

// The service refused the light's decision on its own a minute ago or more,
// and took none since: the decision is offered again (unless the service
// already shows it).
bool OfferAgainDue(const LightRecord& record, double now);

// When the record wants the lane again without anything new: its first try,
// or its refusal's minute is over; infinity when never. Its kind's back-off
// is the lane's to add.
double RecordDueAt(const LightRecord& record);
