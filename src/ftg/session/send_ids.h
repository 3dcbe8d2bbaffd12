// Send ids tie a "route" operation to the draft it carries, so that the host
// tick can match the worker's reports to drafts and saved stops, and so that
// a queued route can be withdrawn before the worker takes it. The sets are
// ftgSendIds of state/ftg_outbox.h, shared with the service worker; the
// worker marks an id sent with MarkFtgSendIdSent when it takes the op.
#pragma once

#include <cstdint>

// The counter behind send ids and saved stops: starts at 0, every id is the
// counter after it moved on, so ids are never 0. Host thread.
extern std::uint64_t ftgSequence;

// The next send id. Host thread.
std::uint64_t NextFtgSequence();

// Withdraws the queued route op carrying `sendId`: the worker drops it
// instead of sending it. False for 0 and for an id the worker already took
// (the caller then tells the controller it is on its way). Caller holds
// stateMutex.
bool AddFtgSendId(std::uint64_t sendId);

// True when the worker took the op carrying `sendId` (the host tick's and
// the popup handler's names for one question). Caller holds stateMutex.
bool HasFtgSendId(std::uint64_t sendId);
bool IsFtgSendIdListed(std::uint64_t sendId);
