// A poll lane's answer applied to the shared lighting state: the light status
// merged with this scope's pending commands into the airport's records, and
// one product-log line for every stop bar switched by someone else.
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
