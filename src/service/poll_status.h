// A poll lane's answer applied to the shared lighting state: the light status
// merged with this scope's pending commands into the airport's records, and
// one product-log line for every stop bar switched by someone else; and the
// airport's FTG state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/light_status.h"
#include "state/poll_records.h"

// The light status each lane holds (the "status" of its last answer), by
// airport: the worker installs it with the airport's new map in one step, so
// that no bar is shown from a guess while the lane's own apply is still to
// come. Written by the poll thread; guarded by stateMutex.
struct HeldLaneStatus {
  std::shared_ptr<const nlohmann::json> status;
  std::int64_t readBegan = 0;  // steady ns its read began
};
extern std::map<std::string, HeldLaneStatus> laneHeldStatus;

// The lane of the airport holds no answer any more. Caller holds stateMutex.
void WithdrawHeldStatus(const std::string& airport);

// Applies the status the airport's lane holds to the airport's records in
// `bars` and `anchors` (a map about to be installed), with this scope's
// pending commands, and notes what the lane's own apply notes beside the
// records (INOP names, map revision, lead-on states). True when it applied.
// Caller holds stateMutex.
bool ApplyHeldLaneStatus(const std::string& airport, std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                         const std::set<std::string>& inopSet, ClaimKeySets& result);

// Applies the light status of the lane's document (its "status" member) to
// the airport's records and notes the airport's map stamp the records came
// from in lane.appliedMapStamp; keeps the status in laneHeldStatus. True when
// the status was applied. A status read too early to tell whether an older
// command landed (ClaimKeySets::readAgain) has the next poll answered at
// once. Writes
// "bar(elsewhere) <ICAO>/<bar> -> ON|OFF" for every bar whose light changed
// without a command of this scope since the lane's previous answer on the
// same map. Takes stateMutex itself; the caller holds
// no lock.
bool ApplyPollStatus(PollLane& lane, double now);

// The light members of the lane's document that the airport's records name
// (bar ids, "IHP-" ids, "REL-" ids) are booleans where present, so applying
// the answer cannot stop half way. A document without a status passes.
// Takes stateMutex itself; the caller holds no lock.
bool HasTypedLightMembers(const PollLane& lane);

// Installs the FTG state of the lane's document (its "ftg" member, when that
// is an object) with ApplyFtgState. A member that does not read as an FTG
// state is dropped without a word; the airport keeps the state it had. A
// state read too early to decide a word of the controller's has the next
// poll answered at once. True when a state was installed. Takes stateMutex
// itself; the caller holds no lock.
bool ApplyPolledFtgState(PollLane& lane);

// Shows each of `callsigns` again as the FTG state of the lane's document
// has it (ShowServedFtgFlight), the airport's other flights as they are;
// nothing when the document holds no FTG state. Takes stateMutex itself;
// the caller holds no lock.
void ShowPolledFtgFlights(const PollLane& lane, const std::vector<std::string>& callsigns);
