// One pass of the service worker: every step in its fixed order, each run
// inside its own error handling.
#pragma once

#include <cstdint>

#include "service/airport_phase.h"
#include "service/connection_notices.h"
#include "service/ftg_outbox.h"
#include "service/worker_steps.h"

// What the worker keeps for as long as its thread runs. Times are
// SteadyNanoseconds values.
struct WorkerLocals {
  bool versionKnown = false;      // the version request succeeded in this thread
  std::int64_t leadOnTuningAt = 0;  // last lead-on tuning request (every 10 min)
  std::int64_t heartbeatAt = 0;     // last claim heartbeat considered (every 20 s)
  std::int64_t ownClaimsAt = 0;     // last "/api/claims/mine" (every 25 s)
  std::int64_t reclaimAt = 0;       // last automatic re-claim check (every 5 s)
  ConnectionWatch connection;
  AirportReads airports;          // cached airport maps and runway data
  FtgStateReads ftgState;
  FtgNetworkReads ftgNetworks;    // the taxi-network and standard-route reads' retry records
  FtgOperationWaits ftgOperationWaits;  // the pauses the service asked for on FTG operations, the stops kept
  StepDueTimes due;  // the last pass's steps whose times the frame does not keep
  // The last pass has work at every pass: the version check not done yet, a
  // device link polled, airports read without a poll lane, the service not
  // reached.
  bool workEveryPass = true;
};

// The longest sleep between two passes while none of their steps is due: a
// step whose time nothing noted runs at most this late.
inline constexpr std::int64_t kIdlePassLongestNs = 5'000'000'000;
// Steps falling due within this time after the first one share its pass.
inline constexpr std::int64_t kPassShareNs = 1'000'000'000;
// The automatic re-claim check, bookkeeping of this scope's own claims on its
// own 5 s period, waits up to this much past its time for the next state
// push's pass rather than wake the worker on its own; it never runs sooner
// than 5 s after the last one, whose second check drops an intent. Once in
// step with the pushes it stays so. The steps whose requests the service
// times (heartbeat, own claims) keep their periods.
inline constexpr std::int64_t kReclaimWaitNs = 4'000'000'000;

// The locals of a thread that starts now: every periodic step is due at once
// (the re-claim check after its first 5 s).
WorkerLocals StartWorkerLocals();

// Runs one pass (everything but the stop test and the sleep slices). Never
// throws; the caller must not hold stateMutex.
void RunServicePass(WorkerLocals& locals);

// The latest start of the next pass: `cadence` after a pass with work at
// every pass; otherwise the first due time among the periodic steps the frame
// keeps (lead-on tuning, state push, heartbeat, own claims, re-claim check,
// the last one moved to the push within kReclaimWaitNs after it) and those
// the last pass noted in `due` (the pilot roster, the configuration, the
// cached reads' refreshes and retries, the FTG reads, the service's waits,
// the token gate's next probe), at most kIdlePassLongestNs after `now`,
// moved to the last of the steps due within kPassShareNs after it, but never
// after the end of the wait of a kept FTG stop or clear, and never before
// `cadence`.
std::int64_t PlanNextPass(const WorkerLocals& locals, std::int64_t now, std::int64_t cadence);
