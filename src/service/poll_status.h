// A poll lane's answer applied to the shared lighting state: the light status
// merged with this scope's pending commands into the airport's records, and
// one product-log line for every stop bar switched by someone else; and the
// airport's FTG state.
#pragma once

#include "state/poll_records.h"

// Applies the light status of the lane's document (its "status" member) to
// the airport's records and notes the airport's map stamp the records came
// from in lane.appliedMapStamp. True when the status was applied. Writes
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
// state is dropped without a word; the airport keeps the state it had. True
// when a state was installed. Takes stateMutex itself; the caller holds no
// lock.
bool ApplyPolledFtgState(const PollLane& lane);
