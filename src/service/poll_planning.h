// The poll lanes' bookkeeping: when a lane's next long-poll request may go
// out, what one completion meant, the back-off after failures and the
// legacy-read period after the service showed it has no combined event lane.
// Pure functions on lanes the poll thread owns alone (no lock).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/async_lane.h"
#include "state/poll_records.h"

inline constexpr double kPollSendSpacing = 0.5;     // between two starts of one lane
inline constexpr double kPollWatchdog = 16.0;       // a request running this long is cancelled
inline constexpr double kPollLegacySeconds = 600.0;  // legacy reads after "no rev" or 404
inline constexpr int kPollTimeout = 11;             // the platform's silence bound per request
inline constexpr double kPollMaxBackoff = 30.0;

// What to do with the lane now. A plan of kind 0 marks the request as started
// (sequence, tag, start time, spacing), so call it only when the request is
// going to be started.
LanePlan PlanLanePoll(PollLane& lane, double now);

// Books one completion of a request that was started with `tag`. A start that
// the lane refused is booked with an all-zero completion (a transport error).
PollResult RecordPollOutcome(PollLane& lane, const RequestTag& tag, const AsyncCompletion& completion, double now);

// One step of back-off: 1, 2, 4, 8, 16, 30, 30 ... seconds.
void SchedulePollRetry(PollLane& lane, double now);

// A new token: the revision and the back-off are forgotten, and answers of
// requests started before are booked as "token". True when a request runs.
bool ResetPollLane(PollLane& lane);

// Parks the lane for legacy reads; quiet when the fallback was already
// announced and no answer with a revision came since.
PollResult EnterLegacyFallback(PollLane& lane, const std::string& reason, double now);

// The airports to poll, at most `limit`, without duplicates: the current
// lanes' airports still in `airports` (in lane order), then the others in list
// order. Exact comparison.
std::vector<std::string> ChoosePollLanes(const std::vector<std::string>& airports,
                                         const std::vector<std::string>& current, std::size_t limit);

// A poll answer whose members the appliers read have the types they read:
// "status", "claims" and "ftg" each absent, null or an object, and a
// "mapRev" of the status absent or text. A document that fails is refused
// whole before anything is applied.
bool HasTypedPollMembers(const nlohmann::json& document);
