// The poll lanes' bookkeeping: when a lane may send, what a completion
// meant, back-off, the server's wait with its jitter, and the legacy period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/poll_planning.h"

namespace {

// A completed request with status 200; whether the body is usable is left for RecordPollOutcome to
// decide.
AsyncCompletion PollAnswer(const std::string& body) {
  AsyncCompletion c;
  c.ok = 1;
  c.status = 200;
  c.body = body;
  return c;
}

// A completion without a body, with ok left at its default. Status 0 plays the request that got no
// HTTP answer, and a retryAfter of 0 means the service named no wait.
AsyncCompletion HttpStatusOnly(int status, int retryAfter = 0) {
  AsyncCompletion c;
  c.status = status;
  c.retryAfter = retryAfter;
  return c;
}

// Starts a request at `now` and books `completion` for it.
PollResult PollRound(PollLane& lane, double now, const AsyncCompletion& completion) {
  // Planning has a side effect: when the lane may send, the plan marks it in flight and gives out
  // the tag needed to book the completion. The lane must therefore be free to send at `now`;
  // otherwise the check below fails.
  const LanePlan plan = PlanLanePoll(lane, now);
  EXPECT_EQ(plan.kind, 0) << "at " << now;
  return RecordPollOutcome(lane, plan.tag, completion, now);
}

TEST(PollPlanning, FirstPollHasNoRevisionAndTheNextCarriesTheAnswersOne) {
  PollLane lane("EDDF");
  LanePlan plan = PlanLanePoll(lane, 100.0);
  ASSERT_EQ(plan.kind, 0);
  EXPECT_EQ(plan.path, "/api/es/poll/EDDF?wait=8&ihp=1");
  // Three seconds more than the wait=8 in the path, so the service can hold the poll for its full
  // wait without the request timing out first.
  EXPECT_EQ(plan.timeout, 11);
  EXPECT_EQ(plan.tag.seq, 1);
  EXPECT_TRUE(lane.inFlight);

  // While it runs: look again at the watchdog time, never sooner than 0.25 s.
  plan = PlanLanePoll(lane, 101.0);
  EXPECT_EQ(plan.kind, 1);
  // The watchdog time lies 16 s after the start at 100. At 120 it has already passed, so the floor
  // of 0.25 s applies and gives 120.25 instead of a time in the past.
  EXPECT_DOUBLE_EQ(plan.at, 116.0);
  EXPECT_DOUBLE_EQ(PlanLanePoll(lane, 120.0).at, 120.25);

  const PollResult result = RecordPollOutcome(lane, lane.currentTag, PollAnswer(R"({"rev":42,"status":{}})"), 100.2);
  EXPECT_EQ(result.kind, 0);
  EXPECT_EQ(result.rev, 42);
  EXPECT_TRUE(result.body.is_object());
  EXPECT_FALSE(lane.inFlight);

  // Not before 0.5 s after the previous start.
  plan = PlanLanePoll(lane, 100.3);
  EXPECT_EQ(plan.kind, 1);
  EXPECT_DOUBLE_EQ(plan.at, 100.5);
  plan = PlanLanePoll(lane, 100.5);
  ASSERT_EQ(plan.kind, 0);
  // The revision just booked goes out with the next poll, and the sequence number rises with each
  // start so that a late completion can be told from the current one.
  EXPECT_EQ(plan.path, "/api/es/poll/EDDF?wait=8&ihp=1&rev=42");
  EXPECT_EQ(plan.tag.seq, 2);
}

// Kind 0 is an answer, 1 a failure to retry after a back-off, 2 a service without this poll, which
// parks the lane. The revision is judged first: without a usable one the lane goes legacy. Only
// then are the members' types checked, and a bad one keeps revision 7 and retries at 10 + 1 = 11.
// Null members count as absent.
TEST(PollPlanning, OutcomeClasses) {
  struct Case {
    const char* name;
    AsyncCompletion completion;
    int kind;
    std::string text;
    // -1 means no revision known. A transport error drops the revision, while the HTTP errors 401,
    // 429, 500 and 503 keep it.
    std::int64_t laneRev;  // the lane's revision afterwards (it was 7)
    double nextTry;        // the lane's nextTry afterwards (now is 10)
  };
  const std::vector<Case> cases = {
      {"answer", PollAnswer(R"({"rev":9})"), 0, "", 9, 0.0},
      {"unsigned rev", PollAnswer(R"({"rev":18446744073709551615})"), 2, "no rev", -1, 0.0},
      {"fractional rev", PollAnswer(R"({"rev":42.5})"), 2, "no rev", -1, 0.0},
      {"text rev", PollAnswer(R"({"rev":"42"})"), 2, "no rev", -1, 0.0},
      {"not json", PollAnswer("<html>"), 2, "no rev", -1, 0.0},
      {"array", PollAnswer("[1]"), 2, "no rev", -1, 0.0},
      {"status not an object", PollAnswer(R"({"rev":9,"status":[]})"), 1, "bad document", 7, 11.0},
      {"claims a number", PollAnswer(R"({"rev":9,"claims":3})"), 1, "bad document", 7, 11.0},
      {"ftg text", PollAnswer(R"({"rev":9,"ftg":"x"})"), 1, "bad document", 7, 11.0},
      {"mapRev a number", PollAnswer(R"({"rev":9,"status":{"mapRev":3}})"), 1, "bad document", 7, 11.0},
      {"LEAD member not boolean", PollAnswer(R"({"rev":9,"status":{"LEAD-1":1}})"), 1, "bad document", 7, 11.0},
      {"nested too deep", PollAnswer(R"({"rev":9,"ftg":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}"),
       1, "bad document", 7, 11.0},
      {"null members", PollAnswer(R"({"rev":9,"status":null,"claims":null,"ftg":null})"), 0, "", 9, 0.0},
      {"404", HttpStatusOnly(404), 2, "404", -1, 0.0},
      {"401", HttpStatusOnly(401), 1, "401", 7, 11.0},
      {"500", HttpStatusOnly(500), 1, "http 500", 7, 11.0},
      {"503 without Retry-After", HttpStatusOnly(503), 1, "http 503", 7, 11.0},
      {"429 without Retry-After", HttpStatusOnly(429), 1, "http 429", 7, 11.0},
      {"transport error", HttpStatusOnly(0), 1, "transport error", -1, 11.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollLane lane("EDDF");
    lane.rev = 7;
    const PollResult result = PollRound(lane, 10.0, c.completion);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(lane.rev, c.laneRev);
    EXPECT_DOUBLE_EQ(lane.nextTry, c.nextTry);
    EXPECT_FALSE(lane.inFlight);
    if (c.kind == 2) {
      // Parked for 600 s from the booking at 10. No back-off is set, so nextTry stays at 0.
      EXPECT_DOUBLE_EQ(lane.legacyUntil, 610.0);
      EXPECT_FALSE(result.quiet);
    }
    if (c.kind != 0) {
      // No part of a refused document reaches the caller, even where the JSON itself could be
      // parsed.
      EXPECT_TRUE(result.body.is_null());
    }
  }
}

TEST(PollPlanning, SupersededCompletionsChangeNothingButTheRunningFlag) {
  PollLane lane("EDDF");
  lane.rev = 5;
  RequestTag tag = PlanLanePoll(lane, 0.0).tag;
  // The running request's tag holds the generation from its start, so raising the lane's makes the
  // two differ. Its answer with revision 9 is dropped and 5 stays.
  ++lane.subscriptionGen;  // dropped while running
  PollResult result = RecordPollOutcome(lane, tag, PollAnswer(R"({"rev":9})"), 1.0);
  EXPECT_EQ(result.text, "subscription");
  EXPECT_EQ(result.kind, 1);
  EXPECT_FALSE(lane.inFlight);
  EXPECT_EQ(lane.rev, 5);

  PollLane renewed("EDDF");
  tag = PlanLanePoll(renewed, 0.0).tag;
  // Returns true here, with a request running, and false below once that request has been booked.
  EXPECT_TRUE(ResetPollLane(renewed));
  result = RecordPollOutcome(renewed, tag, PollAnswer(R"({"rev":9})"), 1.0);
  EXPECT_EQ(result.text, "token");
  EXPECT_FALSE(renewed.inFlight);
  EXPECT_EQ(renewed.rev, -1);
  EXPECT_FALSE(ResetPollLane(renewed));

  PollLane stale("EDDF");
  const RequestTag old = PlanLanePoll(stale, 0.0).tag;
  // The error sets a back-off until 1.1, so the next poll can start at 5.0. Two tags of one lane
  // now exist, and only the second belongs to a running request.
  RecordPollOutcome(stale, old, HttpStatusOnly(0, 0), 0.1);  // booked: the lane is idle
  const RequestTag running = PlanLanePoll(stale, 5.0).tag;
  result = RecordPollOutcome(stale, old, PollAnswer(R"({"rev":9})"), 5.1);
  EXPECT_EQ(result.text, "stale");
  // An old completion must not clear the flag: the lane would start a second poll beside the one
  // still running.
  EXPECT_TRUE(stale.inFlight);
  AsyncCompletion closing;
  closing.closing = 1;
  result = RecordPollOutcome(stale, running, closing, 5.2);
  EXPECT_EQ(result.text, "canceled");
  EXPECT_FALSE(stale.inFlight);
  // 5.5 is just the usual 0.5 s after the start at 5.0. Booked as a failure at 5.2, the poll would
  // have held the lane back for longer.
  EXPECT_DOUBLE_EQ(PlanLanePoll(stale, 5.5).kind, 0) << "a cancelled poll is not backed off";
}

TEST(PollPlanning, BackOffDoublesToThirtySecondsAndAnAnswerClearsIt) {
  PollLane lane("EDDF");
  lane.rev = 3;
  double now = 0.0;
  // After 16 the doubled value would be 32 and is cut to 30, where it stays for further failures.
  for (const double expected : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    PollRound(lane, now, HttpStatusOnly(401));
    EXPECT_DOUBLE_EQ(lane.nextTry - now, expected);
    // A hundredth of a second early is still too early, while the next round, started exactly at
    // nextTry, is allowed to send.
    EXPECT_EQ(PlanLanePoll(lane, lane.nextTry - 0.01).kind, 1);
    now = lane.nextTry;
  }
  EXPECT_EQ(lane.rev, 3) << "a 401 keeps the revision";
  PollRound(lane, now, PollAnswer(R"({"rev":4})"));
  EXPECT_DOUBLE_EQ(lane.backoff, 0.0);
  // With the back-off cleared by the answer, this failure begins at 1 s again instead of going on
  // at 30.
  PollRound(lane, now + 1, HttpStatusOnly(500));
  EXPECT_DOUBLE_EQ(lane.backoff, 1.0);
}

// A wait of 60 s with up to a quarter added lands in [1060, 1075) for a booking at 1000. The
// jitter spreads lanes that were turned away together, so they do not all return at the same
// moment.
TEST(PollPlanning, ServerWaitIsCappedAtSixtySecondsWithUpToAQuarterJitter) {
  for (const char* airport : {"EDDF", "EDDM", "LOWW", "KJFK", "X"}) {
    SCOPED_TRACE(airport);
    PollLane lane(airport);
    lane.backoff = 4.0;
    const std::uint32_t seed = lane.jitterState;
    // The service's Retry-After of 120 s arrives clamped to 60 by the lane.
    PollResult result = PollRound(lane, 1000.0, HttpStatusOnly(429, 60));
    EXPECT_EQ(result.text, "429");
    EXPECT_GE(lane.nextTry, 1060.0);
    EXPECT_LT(lane.nextTry, 1075.0);
    // The wait named by the service is used instead of the lane's own back-off and leaves it as it
    // was, so later failures double from 4, not from 60.
    EXPECT_DOUBLE_EQ(lane.backoff, 4.0);
    // Each draw advances the state; otherwise a lane would add the same jitter every time.
    EXPECT_NE(lane.jitterState, seed);
    result = PollRound(lane, lane.nextTry, HttpStatusOnly(503, 10));
    EXPECT_EQ(result.text, "503");
  }
}

TEST(PollPlanning, JitterSeedIsTheAirportHashAndNeverZero) {
  // These are the known FNV-1a values of the empty text and of "a", so the hash is checked
  // independently of the lane that uses it.
  EXPECT_EQ(Fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(Fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(PollLane("EDDF").jitterState, Fnv1a32("EDDF"));
  // FNV-1a 32 of these four bytes is 0.
  const std::string zero("\xcc\x24\x31\xc4", 4);
  ASSERT_EQ(Fnv1a32(zero), 0u);
  // A hash of zero is replaced by 1, and all other hashes are used as they are.
  EXPECT_EQ(PollLane(zero).jitterState, 1u);
}

// The parking ends at 0 + 600, and the poll sent then tries the service again. Its reply without a
// revision parks the lane until 1200, but quietly, because the fallback has already been reported.
// The answer at 1200 ends that silence, so the 404 at 1201 is reported anew.
TEST(PollPlanning, LegacyFallbackParksTenMinutesAndIsQuietUntilAnAnswer) {
  PollLane lane("EDDF");
  PollResult result = PollRound(lane, 0.0, HttpStatusOnly(404));
  EXPECT_EQ(result.kind, 2);
  EXPECT_FALSE(result.quiet);
  LanePlan plan = PlanLanePoll(lane, 599.0);
  EXPECT_EQ(plan.kind, 2);
  EXPECT_DOUBLE_EQ(plan.at, 600.0);
  result = PollRound(lane, 600.0, PollAnswer("{}"));
  EXPECT_EQ(result.text, "no rev");
  EXPECT_TRUE(result.quiet);
  PollRound(lane, 1200.0, PollAnswer(R"({"rev":1})"));
  result = PollRound(lane, 1201.0, HttpStatusOnly(404));
  EXPECT_FALSE(result.quiet);
}

// Current lanes that are still wanted come first, in their present order, and new airports fill
// the places left. With seven wanted and none running, the seventh, EDDS, goes without a lane.
TEST(PollPlanning, ChoosesAtMostSixKeepingCurrentLanes) {
  const std::vector<std::string> seven = {"EDDF", "EDDM", "EDDB", "EDDH", "EDDK", "EDDL", "EDDS"};
  EXPECT_EQ(ChoosePollLanes(seven, {}, 6),
            (std::vector<std::string>{"EDDF", "EDDM", "EDDB", "EDDH", "EDDK", "EDDL"}));
  const std::vector<std::string> withoutEddm = {"EDDF", "EDDB", "EDDH", "EDDK", "EDDL", "EDDS"};
  // EDDM is no longer wanted, which frees one of the six places; EDDS takes it at the end, and the
  // five running lanes are not disturbed.
  EXPECT_EQ(ChoosePollLanes(withoutEddm, {"EDDF", "EDDM", "EDDB", "EDDH", "EDDK", "EDDL"}, 6),
            (std::vector<std::string>{"EDDF", "EDDB", "EDDH", "EDDK", "EDDL", "EDDS"}));
  // The repeated EDDF gets one lane, and "eddf" is dropped because codes are compared with case.
  EXPECT_EQ(ChoosePollLanes({"EDDS", "EDDF", "EDDF"}, {"EDDF", "eddf"}, 6),
            (std::vector<std::string>{"EDDF", "EDDS"}));
  EXPECT_TRUE(ChoosePollLanes({}, {"EDDF"}, 6).empty());
}

}  // namespace
