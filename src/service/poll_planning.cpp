/*
 * Keeps the polling state of an airport's lane and decides what it does next; the time is passed
 * in and no request is sent here. PlanLanePoll tags a request and marks the lane in flight, and
 * RecordPollOutcome takes its completion and chooses between a document, a retry and the legacy
 * fallback. The numbers in the tag tell an answer to the current request from one outdated by a
 * newer request, subscription or token.
 */
#include "service/poll_planning.h"

#include <algorithm>
#include <limits>

#include "state/light_status.h"
#include "state/map_status.h"
#include "util/outside_json.h"

namespace {

// The answer's "rev" when it is an integer (signed or unsigned JSON number).
bool ReadIntegerRev(const nlohmann::json& document, std::int64_t& rev) {
  if (!document.is_object()) return false;
  const auto it = document.find("rev");
  if (it == document.end()) return false;
  // is_number_integer also holds for unsigned numbers, so these are excluded here and get the
  // range check below.
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    rev = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_unsigned()) {
    const std::uint64_t value = it->get<std::uint64_t>();
    // A larger value would not fit the signed revision, where a negative number means none.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    rev = static_cast<std::int64_t>(value);
    return true;
  }
  return false;
}

bool IsObjectOrAbsent(const nlohmann::json& document, const char* key) {
  const auto it = document.find(key);
  return it == document.end() || it->is_null() || it->is_object();
}

}  // namespace

// Kind 0 is a request to send now, 1 a wait until `at`, and 2 legacy polling until `at`. Only kind
// 0 changes the lane.
LanePlan PlanLanePoll(PollLane& lane, double now) {
  LanePlan plan;
  if (lane.inFlight) {
    plan.kind = 1;
    // Looks again at the watchdog time, but no sooner than 0.25 s from now, so an overdue request
    // does not yield a time already past.
    plan.at = std::max(now + 0.25, lane.startedAt + kPollWatchdog);
    return plan;
  }
  if (now < lane.legacyUntil) {
    plan.kind = 2;
    plan.at = lane.legacyUntil;
    return plan;
  }
  const double ready = std::max(lane.nextTry, lane.nextSendAt);
  if (now < ready) {
    plan.kind = 1;
    plan.at = ready;
    return plan;
  }
  plan.kind = 0;
  plan.path = "/api/es/poll/" + lane.airport + "?wait=8&ihp=1";
  if (lane.rev >= 0) plan.path += "&rev=" + std::to_string(lane.rev);
  plan.timeout = kPollTimeout;
  ++lane.seq;
  lane.currentTag = RequestTag{lane.seq, lane.subscriptionGen, lane.tokenGen};
  plan.tag = lane.currentTag;
  lane.startedAt = now;
  lane.inFlight = true;
  // The spacing counts from the start of a request, so an answer that took longer than it can be
  // followed by the next poll at once.
  lane.nextSendAt = now + kPollSendSpacing;
  return plan;
}

// Successive failures wait 1, 2, 4 seconds and so on, up to kPollMaxBackoff.
void SchedulePollRetry(PollLane& lane, double now) {
  lane.backoff = lane.backoff <= 0.0 ? 1.0 : std::min(lane.backoff * 2.0, kPollMaxBackoff);
  lane.nextTry = now + lane.backoff;
}

// Raises the token number so that an answer still under way is dropped as "token". The lane stays
// in flight until that answer is recorded; the result tells whether there is one.
bool ResetPollLane(PollLane& lane) {
  ++lane.tokenGen;
  lane.rev = -1;
  lane.backoff = 0.0;
  lane.nextTry = 0.0;
  return lane.inFlight;
}

PollResult EnterLegacyFallback(PollLane& lane, const std::string& reason, double now) {
  PollResult result;
  result.kind = 2;
  result.text = reason;
  // Read before the flag is set below: the first fallback is not quiet, repeated ones are, until a
  // good document clears the flag.
  result.quiet = lane.legacyAnnounced;
  lane.backoff = 0.0;
  lane.nextTry = 0.0;
  lane.legacyAnnounced = true;
  lane.rev = -1;
  lane.legacyUntil = now + kPollLegacySeconds;
  return result;
}

PollResult RecordPollOutcome(PollLane& lane, const RequestTag& tag, const AsyncCompletion& completion, double now) {
  PollResult result;
  const bool current = lane.inFlight && tag.seq == lane.currentTag.seq;
  // Cleared before the subscription and token checks, because an outdated answer still ends the
  // lane's request; otherwise the lane would go on waiting for it. An answer with another sequence
  // number leaves the mark alone.
  if (current) lane.inFlight = false;
  if (tag.subscriptionGen != lane.subscriptionGen) {
    result.text = "subscription";
    return result;
  }
  if (tag.tokenGen != lane.tokenGen) {
    result.text = "token";
    return result;
  }
  if (!current) {
    result.text = "stale";
    return result;
  }
  if (completion.closing) {
    result.text = "canceled";
    return result;
  }
  if (completion.ok) {
    // Nested too deep to be copied and walked safely: refused like any other
    // malformed answer, not taken for a server without lanes.
    if (!JsonNestingWithin(completion.body)) {
      SchedulePollRetry(lane, now);
      result.text = "bad document";
      return result;
    }
    nlohmann::json document = nlohmann::json::parse(completion.body, nullptr, false);
    std::int64_t rev = -1;
    // A body that does not parse is no object either, so it ends in the fallback too.
    if (!ReadIntegerRev(document, rev)) return EnterLegacyFallback(lane, "no rev", now);
    if (!HasTypedPollMembers(document)) {
      // Nothing of it is taken, its revision neither: the next poll asks again
      // after a back-off step.
      SchedulePollRetry(lane, now);
      result.text = "bad document";
      return result;
    }
    lane.backoff = 0.0;
    lane.nextTry = 0.0;
    lane.legacyAnnounced = false;
    lane.rev = rev;
    result.kind = 0;
    result.rev = rev;
    result.body = std::move(document);
    return result;
  }
  const int status = completion.status;
  if (status == 404) return EnterLegacyFallback(lane, "404", now);
  if (status == 401) {
    SchedulePollRetry(lane, now);
    result.text = "401";
    return result;
  }
  if ((status == 429 || status == 503) && completion.retryAfter >= 1) {
    std::uint32_t x = lane.jitterState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    lane.jitterState = x;
    const double d = std::min(completion.retryAfter, 60);
    // The wait is the service's, capped at 60 s, plus up to a quarter: 20 s with a remainder of
    // 5000 gives 22.5 s. The back-off step stays as it was.
    lane.nextTry = now + d + d * 0.25 * static_cast<double>(x % 10000u) / 10000.0;
    result.text = std::to_string(status);
    return result;
  }
  // Without a revision the next poll leaves out "rev"; HTTP errors that reach this point keep it.
  if (status == 0) lane.rev = -1;
  SchedulePollRetry(lane, now);
  result.text = status == 0 ? "transport error" : "http " + std::to_string(status);
  return result;
}

std::vector<std::string> ChoosePollLanes(const std::vector<std::string>& airports,
                                         const std::vector<std::string>& current, std::size_t limit) {
  std::vector<std::string> chosen;
  const auto listed = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  // Current lanes are placed first, so the limit does not push them out for newly listed airports:
  // with airports A, B, C, current C and a limit of 2, the choice is C, A.
  for (const std::string& code : current) {
    if (chosen.size() >= limit) break;
    if (listed(airports, code) && !listed(chosen, code)) chosen.push_back(code);
  }
  for (const std::string& code : airports) {
    if (chosen.size() >= limit) break;
    if (!listed(chosen, code)) chosen.push_back(code);
  }
  return chosen;
}

bool HasTypedPollMembers(const nlohmann::json& document) {
  if (!document.is_object()) return false;
  if (!IsObjectOrAbsent(document, "status") || !IsObjectOrAbsent(document, "claims") ||
      !IsObjectOrAbsent(document, "ftg")) {
    return false;
  }
  const auto status = document.find("status");
  // A missing or null "status" is fine; one that is present must pass both readers.
  if (status == document.end() || !status->is_object()) return true;
  return ParseMapStatus(*status, {}) && HasTypedLeadMembers(*status);
}
