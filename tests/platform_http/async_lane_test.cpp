// The asynchronous lanes against the local service over verified TLS, and
// against a scripted TLS listener for replies no service would send: one
// completion per id, ids in order, what each kind of end carries, cancels,
// the shared session, shutdown, and many long polls at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <mutex>
#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "lane_fixture.h"
#include "platform/http/async_session.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/https_client.h"
#include "platform/http/transfer.h"
#include "scripted_tls_server.h"
#include "tunnel_proxy.h"

namespace {

using nlohmann::json;

const std::string kLaneHost = kDefaultApiHost;

json LightChange(const std::string& icao, bool on) {
  return {{"action", "light"}, {"icao", icao}, {"id", icao == "KROC" ? "A1" : "A"}, {"on", on}};
}

TEST_F(LaneAgainstService, AnswerThenAHoldThatTheNextChangeEnds) {
  AsyncHttpLane lane;
  std::uint64_t since = service_->lastSeq();
  ASSERT_EQ(StartPoll(lane, "KROC"), 1);
  std::vector<AsyncCompletion> done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 1);
  EXPECT_EQ(done[0].ok, 1);
  EXPECT_EQ(done[0].status, 200);
  EXPECT_EQ(done[0].closing, 0);
  const std::int64_t rev = RevisionOf(done[0]);
  EXPECT_EQ(json::parse(done[0].body).at("status").at("A1"), true);

  const json first = service_->requests(since).at(0);
  EXPECT_EQ(first["query"], "wait=8&ihp=1");
  EXPECT_EQ(first["headers"], (json{{"host", "api.varnoke.example"},
                                    {"user-agent", "Varnoke/1.0"},
                                    {"accept-encoding", "gzip, deflate"},
                                    {"authorization", "Bearer T1"}}));

  since = service_->lastSeq();
  ASSERT_EQ(StartPoll(lane, "KROC", rev), 2);
  ASSERT_TRUE(service_->WaitForRequests("/api/es/poll/KROC", 1, since));
  service_->act(LightChange("KROC", false));
  done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].ok, 1);
  // The change answered it: a hold that ran out would carry the old revision.
  EXPECT_EQ(RevisionOf(done[0]), rev + 1);
  EXPECT_EQ(json::parse(done[0].body).at("status").at("A1"), false);
  service_->act(LightChange("KROC", true));
}

// A long poll on a connection an earlier poll left open: libcurl's connect
// timer, started for every request, would wake the engine at the connect
// limit though nothing was connecting. The engine sleeps until the answer.
TEST_F(LaneAgainstService, AHeldPollOnAKeptConnectionWakesTheEngineOnlyForItsAnswer) {
  AsyncHttpLane lane;
  ASSERT_EQ(StartPoll(lane, "KROC"), 1);
  const std::vector<AsyncCompletion> first = Await(lane, 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].ok, 1);

  // The service holds the poll 2 s, far beyond this connect limit.
  SetHttpTimeoutsForTest(100, 0, 0);
  const std::uint64_t emptyWakes = AsyncEngineEmptyWakesForTest();
  ASSERT_EQ(StartPoll(lane, "KROC", RevisionOf(first[0]), 2), 2);
  const std::vector<AsyncCompletion> held = Await(lane, 1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].ok, 1);
  EXPECT_EQ(RevisionOf(held[0]), RevisionOf(first[0]));
  EXPECT_EQ(AsyncEngineEmptyWakesForTest(), emptyWakes);
}

// The service reports when it made a change on the machine's monotonic
// clock; the lane's hook stamps the same clock. Each held poll must reach the
// hook because of the change, not at the end of its hold. (How soon is a
// figure of lane_bench; a loaded machine may take any time here.)
TEST_F(LaneAgainstService, AHeldPollReachesTheHookOnAChangeNotAtTheEndOfItsHold) {
  struct Stamp {
    std::mutex mutex;
    std::condition_variable called;
    std::int64_t lastNs = 0;  // guarded by mutex
    std::uint64_t calls = 0;  // guarded by mutex
  };
  static Stamp stamp;
  auto nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  AsyncHttpLane lane;
  ASSERT_EQ(StartPoll(lane, "LZIB"), 1);
  std::int64_t rev = RevisionOf(Await(lane, 1).at(0));
  SetCompletionHook(
      [](void*) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        std::lock_guard<std::mutex> lock(stamp.mutex);
        stamp.lastNs = now;
        ++stamp.calls;
        stamp.called.notify_all();
      },
      nullptr);
  bool on = true;
  for (int id = 2; id <= 4; ++id) {
    SCOPED_TRACE(id);
    std::uint64_t calls = 0;
    {
      std::lock_guard<std::mutex> lock(stamp.mutex);
      calls = stamp.calls;
    }
    const std::uint64_t since = service_->lastSeq();
    // A hold of 25 s: an answer at the end of the hold cannot pass.
    ASSERT_EQ(StartPoll(lane, "LZIB", rev, 25), id);
    ASSERT_TRUE(service_->WaitForRequests("/api/es/poll/LZIB", 1, since));
    on = !on;
    const std::int64_t changedAt = service_->act(LightChange("LZIB", on)).at("monoNs").get<std::int64_t>();
    std::int64_t calledAt = 0;
    {
      std::unique_lock<std::mutex> lock(stamp.mutex);
      ASSERT_TRUE(stamp.called.wait_for(lock, std::chrono::seconds(30), [&] { return stamp.calls != calls; }));
      calledAt = stamp.lastNs;
    }
    ASSERT_LE(changedAt, nowNs());
    EXPECT_LT(calledAt - changedAt, std::int64_t{12'500'000'000}) << "answered at the end of the hold";
    std::vector<AsyncCompletion> done;
    ASSERT_EQ(TakeCompletions(lane, done), 1);
    EXPECT_EQ(done[0].id, id);
    ASSERT_EQ(done[0].ok, 1);
    EXPECT_EQ(RevisionOf(done[0]), rev + 1);
    rev = RevisionOf(done[0]);
  }
  if (!on) service_->act(LightChange("LZIB", true));
}

TEST_F(LaneAgainstService, EachKindOfEndCarriesItsStatusAndNoErrorBody) {
  struct Case {
    json fault;
    int ok, status, retryAfter;
  };
  const std::vector<Case> cases = {
      {{{"status", 404}}, 0, 404, 0},
      {{{"status", 401}, {"body", {{"code", "AUTH_INVALID"}}}}, 0, 401, 0},
      {{{"status", 429}, {"headers", {{"Retry-After", "120"}}}}, 0, 429, 60},
      {{{"status", 503}, {"headers", {{"Retry-After", "5"}}}}, 0, 503, 5},
      {{{"status", 503}}, 0, 503, 0},
      // Twice: libcurl sends a request once more by itself when a kept
      // connection closes before any answer.
      {{{"drop", true}, {"count", 2}}, 0, 0, 0},
      {{{"truncate", true}}, 0, 200, 0},
      {{{"delayMs", 200}}, 1, 200, 0},
  };
  AsyncHttpLane lane;
  int expectedId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    json rule = c.fault;
    rule["path"] = "/api/es/poll/LZIB";
    service_->addFault(rule);
    ASSERT_EQ(StartPoll(lane, "LZIB"), ++expectedId);
    const std::vector<AsyncCompletion> done = Await(lane, 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, expectedId);
    EXPECT_EQ(done[0].ok, c.ok);
    EXPECT_EQ(done[0].status, c.status);
    EXPECT_EQ(done[0].retryAfter, c.retryAfter);
    EXPECT_EQ(done[0].closing, 0);
    EXPECT_EQ(done[0].body.empty(), c.ok == 0);
  }
}

struct LaneDiagnostics {
  std::mutex mutex;
  std::vector<std::string> lines;  // guarded by mutex
};
LaneDiagnostics laneDiagnostics;

void CollectLaneDiagnostic(const std::string& line) {
  std::lock_guard<std::mutex> lock(laneDiagnostics.mutex);
  laneDiagnostics.lines.push_back(line);
}

TEST_F(LaneAgainstService, RequestsThatCannotGoOutStillCompleteOnce) {
  SetHttpDiagnosticHook(CollectLaneDiagnostic);
  AsyncHttpLane lane;
  // Refused before it is sent: the completion is queued by the time the id
  // comes back, and the token never reaches the diagnostic.
  EXPECT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/api/es/poll/KROC", "secret\r\nX: 1", 11), 1);
  std::vector<AsyncCompletion> done;
  EXPECT_EQ(TakeCompletions(lane, done), 1);
  EXPECT_EQ(done.at(0).status, 0);
  SetHttpDiagnosticHook(nullptr);
  {
    std::lock_guard<std::mutex> lock(laneDiagnostics.mutex);
    ASSERT_EQ(laneDiagnostics.lines.size(), 1u);
    EXPECT_NE(laneDiagnostics.lines[0].find("refused"), std::string::npos);
    EXPECT_EQ(laneDiagnostics.lines[0].find("secret"), std::string::npos);
  }

  // Nobody listens at the address: no response at all.
  ScopedServiceRoute nowhere("127.0.0.1:1", service_->caFile());
  EXPECT_EQ(StartPoll(lane, "KROC"), 2);
  done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 0);
  EXPECT_EQ(done[0].closing, 0);
}

TEST_F(LaneAgainstService, OneRequestAtATimeWithIdsInOrderHoweverEachEnds) {
  AsyncHttpLane lane;
  std::vector<AsyncCompletion> all;
  std::uint64_t since = service_->lastSeq();
  ASSERT_EQ(StartPoll(lane, "KROC"), 1);
  all = Await(lane, 1);
  const std::int64_t rev = RevisionOf(all.at(0));

  // A held poll: a second start is refused and changes nothing.
  since = service_->lastSeq();
  ASSERT_EQ(StartPoll(lane, "KROC", rev), 2);
  EXPECT_EQ(StartPoll(lane, "KROC", rev), 0);
  ASSERT_TRUE(service_->WaitForRequests("/api/es/poll/KROC", 1, since));
  int state = 0;
  EXPECT_FALSE(CancelAsyncRequest(lane, 1, &state));
  EXPECT_FALSE(CancelAsyncRequest(lane, 99, &state));
  ASSERT_TRUE(CancelAsyncRequest(lane, 2, &state));
  EXPECT_EQ(state, kAsyncReceiving);
  EXPECT_FALSE(CancelAsyncRequest(lane, 2, &state));
  for (AsyncCompletion& c : Await(lane, 1)) all.push_back(std::move(c));

  // A failure, then an answer.
  service_->addFault({{"path", "/api/es/poll/KROC"}, {"status", 500}});
  EXPECT_EQ(StartPoll(lane, "KROC"), 3);
  for (AsyncCompletion& c : Await(lane, 1)) all.push_back(std::move(c));
  EXPECT_EQ(StartPoll(lane, "KROC"), 4);
  for (AsyncCompletion& c : Await(lane, 1)) all.push_back(std::move(c));

  ASSERT_EQ(all.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i].id, i + 1);
  EXPECT_EQ(all[1].closing, 1);
  EXPECT_EQ(all[2].status, 500);
  EXPECT_EQ(all[3].ok, 1);
}

TEST_F(LaneAgainstService, CancelDuringAHeldPollCompletesThatIdOnceAsClosing) {
  AsyncHttpLane lane;
  ASSERT_TRUE(StartHeldPoll(lane, "LZIB"));
  const std::uint64_t hooksBefore = hookCalls();
  ASSERT_TRUE(CancelAsyncRequest(lane, 2, nullptr));
  std::vector<AsyncCompletion> done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].closing, 1);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 0);
  EXPECT_EQ(done[0].retryAfter, 0);
  EXPECT_EQ(done[0].body, "");
  // The lane's owner is woken for it, so it can poll again at once.
  EXPECT_GT(hookCalls(), hooksBefore);

  // The change that would have answered the cancelled poll brings nothing
  // for it: the next completion is the next request's.
  service_->act(LightChange("LZIB", false));
  ASSERT_EQ(StartPoll(lane, "LZIB"), 3);
  done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 3);
  service_->act(LightChange("LZIB", true));
}

TEST_F(LaneAgainstService, TwoLanesShareOneSessionThatTheLastShutdownCloses) {
  const std::uint64_t opened = AsyncSessionsOpenedForTest();
  {
    AsyncHttpLane a, b;
    ASSERT_EQ(StartPoll(a, "KROC"), 1);
    ASSERT_EQ(StartPoll(b, "LZIB"), 1);
    EXPECT_EQ(AsyncSessionReferencesForTest(), 2);
    EXPECT_EQ(AsyncSessionsOpenedForTest(), opened + 1);
    EXPECT_EQ(Await(a, 1).size(), 1u);
    EXPECT_EQ(Await(b, 1).size(), 1u);
    EXPECT_TRUE(ShutdownAsyncLane(a));
    EXPECT_EQ(AsyncSessionReferencesForTest(), 1);
    EXPECT_TRUE(ShutdownAsyncLane(b));
    EXPECT_EQ(AsyncSessionReferencesForTest(), 0);
    EXPECT_EQ(StartPoll(a, "KROC"), 0);  // a stopped lane starts nothing
  }
  AsyncHttpLane c;
  ASSERT_EQ(StartPoll(c, "KROC"), 1);
  EXPECT_EQ(AsyncSessionsOpenedForTest(), opened + 2);
  EXPECT_EQ(Await(c, 1).at(0).ok, 1);
}

TEST_F(LaneAgainstService, ShutdownDuringAHeldPollDrainsWithoutWakingTheOwner) {
  AsyncHttpLane lane;
  ASSERT_TRUE(StartHeldPoll(lane, "KROC"));
  const std::uint64_t hooksBefore = hookCalls();
  EXPECT_TRUE(ShutdownAsyncLane(lane));
  std::vector<AsyncCompletion> done;
  ASSERT_EQ(TakeCompletions(lane, done), 1);
  EXPECT_EQ(done[0].id, 2);
  EXPECT_EQ(done[0].closing, 1);
  EXPECT_EQ(hookCalls(), hooksBefore);
  EXPECT_EQ(StartPoll(lane, "KROC"), 0);
}

// The engine is held up inside the owner's hook, so a cancelled request
// cannot close: shutdown gives up after the request's time-out plus 2 s and
// the lane keeps its state until the request did close.
TEST_F(LaneAgainstService, ShutdownGivesUpAtTheTimeOutPlusTwoSeconds) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
  };
  static Gate gate;
  gate.entered = gate.open = false;
  SetCompletionHook(
      [](void*) {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
      },
      nullptr);

  // The other lane's answer stops the engine inside the hook; then a
  // request with a time-out of one second cannot even go out.
  AsyncHttpLane other;
  ASSERT_EQ(StartPoll(other, "LZIB"), 1);
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(30), [] { return gate.entered; }));
  }
  auto held = std::make_unique<AsyncHttpLane>();
  ASSERT_EQ(StartAsyncGet(*held, kLaneHost, 443, PollPath("KROC"), "T1", 1), 1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ShutdownAsyncLane(*held));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
  std::vector<AsyncCompletion> done;
  EXPECT_EQ(TakeCompletions(*held, done), 0);

  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.changed.notify_all();
  SetCompletionHook(nullptr, nullptr);
  // Now the engine closes it; the lane, though stopped, gets its one completion.
  for (int i = 0; i < 3000 && done.empty(); ++i) {
    TakeCompletions(*held, done);
    if (done.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].closing, 1);
  EXPECT_TRUE(ShutdownAsyncLane(*held));
  held.reset();
  EXPECT_EQ(Await(other, 1).size(), 1u);
}

// A throw inside a turn of the engine (here from the owner's hook, at the
// cancel's completion) costs only the command that threw: the request added
// in the same turn goes on and gets its answer, and is not added a second
// time a turn later, which would end it unanswered.
TEST_F(LaneAgainstService, ACommandThatThrowsCostsOnlyItselfAndNoCommandRunsTwice) {
  struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, entered = false, open = false, throwNext = false, threw = false;
  };
  static Script script;
  script.holding = script.entered = script.open = script.throwNext = script.threw = false;
  AsyncHttpLane cancelled, added, other;
  ASSERT_TRUE(StartHeldPoll(cancelled, "LZIB"));
  ASSERT_EQ(StartPoll(added, "KROC"), 1);
  const std::vector<AsyncCompletion> first = Await(added, 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].ok, 1);

  SetCompletionHook(
      [](void*) {
        std::unique_lock<std::mutex> lock(script.mutex);
        if (script.holding) {
          script.holding = false;
          script.entered = true;
          script.changed.notify_all();
          script.changed.wait(lock, [] { return script.open; });
        } else if (script.throwNext) {
          script.throwNext = false;
          script.threw = true;
          script.changed.notify_all();
          throw std::runtime_error("a hook that throws");
        }
        script.changed.notify_all();
      },
      nullptr);
  // The engine stops inside the hook at another lane's answer, so the add
  // and the cancel below reach it in one turn.
  {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.holding = true;
  }
  ASSERT_EQ(StartPoll(other, "EDDF"), 1);
  {
    std::unique_lock<std::mutex> lock(script.mutex);
    ASSERT_TRUE(script.changed.wait_for(lock, std::chrono::seconds(30), [] { return script.entered; }));
  }
  const std::uint64_t since = service_->lastSeq();
  ASSERT_EQ(StartPoll(added, "KROC", RevisionOf(first[0])), 2);
  ASSERT_TRUE(CancelAsyncRequest(cancelled, 2, nullptr));
  {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.throwNext = true;
    script.open = true;
  }
  script.changed.notify_all();
  {
    std::unique_lock<std::mutex> lock(script.mutex);
    ASSERT_TRUE(script.changed.wait_for(lock, std::chrono::seconds(30), [] { return script.threw; }));
  }
  std::vector<AsyncCompletion> done;
  TakeCompletions(cancelled, done);
  ASSERT_EQ(done.size(), 1u) << "the cancel's completion, queued before the hook threw";
  EXPECT_EQ(done[0].closing, 1);

  // The added poll is held by the service; the next change answers it.
  ASSERT_TRUE(service_->WaitForRequests("/api/es/poll/KROC", 1, since));
  service_->act(LightChange("KROC", false));
  SetCompletionHook(nullptr, nullptr);
  std::vector<AsyncCompletion> answered;
  for (int i = 0; i < 3000 && answered.empty(); ++i) {
    TakeCompletions(added, answered);
    if (answered.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  service_->act(LightChange("KROC", true));
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].id, 2);
  EXPECT_EQ(answered[0].ok, 1) << "the poll added in the turn that threw was ended";
  TakeCompletions(cancelled, done);
  EXPECT_EQ(done.size(), 1u) << "the cancel ran again";
  EXPECT_TRUE(ShutdownAsyncLane(cancelled));
}

TEST_F(LaneAgainstService, HundredPollsOnSixLanesEachCompleteOnceWithIdsInOrder) {
  constexpr int kLanes = 6;
  constexpr int kPolls = 100;
  const char* const airports[2] = {"KROC", "LZIB"};
  std::vector<std::unique_ptr<AsyncHttpLane>> lanes;
  std::vector<std::int64_t> revs(kLanes, -1);
  std::vector<std::vector<AsyncCompletion>> completed(kLanes);
  std::vector<int> started(kLanes, 0);
  std::vector<bool> inFlight(kLanes, false);
  for (int i = 0; i < kLanes; ++i) lanes.push_back(std::make_unique<AsyncHttpLane>());

  int total = 0, starts = 0, round = 0;
  bool on = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  auto takeEveryCompletion = [&] {
    for (int i = 0; i < kLanes; ++i) {
      std::vector<AsyncCompletion> done;
      TakeCompletions(*lanes[i], done);
      for (AsyncCompletion& c : done) {
        ASSERT_EQ(c.ok, 1) << c.status;
        revs[i] = RevisionOf(c);
        inFlight[i] = false;
        completed[i].push_back(std::move(c));
        ++total;
      }
    }
  };
  while (total < kPolls && std::chrono::steady_clock::now() < deadline) {
    // Counted before anything is taken or started: a poll answered at once
    // (the first of each lane) is a hook call after `seen`, not before it.
    const std::uint64_t seen = hookCalls();
    takeEveryCompletion();
    if (total >= kPolls) break;
    for (int i = 0; i < kLanes; ++i) {
      if (inFlight[i] || starts >= kPolls) continue;
      const int id = StartPoll(*lanes[i], airports[i % 2], revs[i]);
      ASSERT_EQ(id, ++started[i]);
      inFlight[i] = true;
      ++starts;
    }
    // Every change answers the polls of its airport, held or on their way;
    // the airport of some lane in flight, in turn.
    int pick = round++ % kLanes;
    while (!inFlight[pick]) pick = (pick + 1) % kLanes;
    on = !on;
    service_->act(LightChange(airports[pick % 2], on));
    ASSERT_TRUE(AwaitHookCallAfter(seen));
  }
  takeEveryCompletion();
  ASSERT_EQ(total, kPolls);
  for (int i = 0; i < kLanes; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(static_cast<int>(completed[i].size()), started[i]);
    for (std::size_t k = 0; k < completed[i].size(); ++k) EXPECT_EQ(completed[i][k].id, static_cast<int>(k) + 1);
    EXPECT_TRUE(ShutdownAsyncLane(*lanes[i]));
    std::vector<AsyncCompletion> late;
    EXPECT_EQ(TakeCompletions(*lanes[i], late), 0);
  }
  service_->act(LightChange("KROC", true));
  service_->act(LightChange("LZIB", true));
}

// A hundred polls held by the service at once on a hundred lanes: the
// service still answers other requests, and one change answers each poll
// exactly once.
TEST_F(LaneAgainstService, HundredHeldPollsAtOnceStarveNothing) {
  constexpr int kCount = 100;
  // Opening a hundred lanes may take a loaded machine longer than the usual
  // 30 s hold: the service holds these polls beyond the test's life, so
  // every one is still held when the change comes.
  constexpr int kHoldSeconds = 3600;
  service_->act({{"action", "pollHold"}, {"seconds", kHoldSeconds}});
  // No test here is about the connect time-out, which the lane counts in
  // its own (the TLS handshakes of a batch queue on the one engine thread).
  const int laneTimeoutSeconds = kHoldSeconds + kTestConnectMs / 1000;
  const json answer = json::parse(service_->Call("GET", PollPath("KROC"), "", {"Authorization: Bearer T1"}).body);
  const std::int64_t rev = answer.at("rev").get<std::int64_t>();
  const std::uint64_t since = service_->lastSeq();
  std::vector<std::unique_ptr<AsyncHttpLane>> lanes;
  // Until the service holds `count` polls, or a poll has ended (it cannot
  // be held then, and the test fails with its completion).
  std::vector<AsyncCompletion> ended;
  const auto held = [&](std::size_t count) {
    for (;;) {
      if (service_->RequestsTo("GET", "/api/es/poll/KROC", since).size() >= count) return true;
      for (auto& lane : lanes) {
        if (TakeCompletions(*lane, ended) > 0) return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  // In batches of five: some handshakes overlap, and none waits for many.
  constexpr int kBatch = 5;
  for (int i = 0; i < kCount; ++i) {
    lanes.push_back(std::make_unique<AsyncHttpLane>());
    ASSERT_EQ(StartPoll(*lanes.back(), "KROC", rev, kHoldSeconds, laneTimeoutSeconds), 1);
    if ((i + 1) % kBatch == 0) {
      ASSERT_TRUE(held(static_cast<std::size_t>(i + 1)))
          << "a poll ended before it was held: ok " << ended.at(0).ok << ", status " << ended.at(0).status;
    }
  }
  std::string body;
  EXPECT_TRUE(HttpGet(kLaneHost, 443, "/api/version?platform=revadirid", body, ""));
  EXPECT_EQ(service_->RequestsTo("GET", "/api/es/poll/KROC", since).size(), static_cast<std::size_t>(kCount));

  // A hundred answers at once keep a loaded machine busy for a while: each
  // lane waits for its own, bounded only against a hang.
  service_->act(LightChange("KROC", false));
  for (int i = 0; i < kCount; ++i) {
    auto& lane = lanes[i];
    const std::vector<AsyncCompletion> done = Await(*lane, 1, std::chrono::seconds(240));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, 1);
    EXPECT_EQ(done[0].ok, 1);
    EXPECT_EQ(RevisionOf(done[0]), rev + 1);
  }
  for (auto& lane : lanes) {
    EXPECT_TRUE(ShutdownAsyncLane(*lane));
    std::vector<AsyncCompletion> late;
    EXPECT_EQ(TakeCompletions(*lane, late), 0);
  }
  service_->act(LightChange("KROC", true));
}

// The system's proxy, as the environment names it, carries the lanes and the
// blocking client alike (a route set for tests would bypass it, so none is).
TEST_F(LaneAgainstService, TheEnvironmentsProxyCarriesLanesAndBlockingRequests) {
  TunnelProxy proxy(service_->port());
  ScopedServiceRoute noRoute("", service_->caFile());
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", proxyUrl.c_str(), 1);
  AsyncHttpLane lane;
  const int id = StartPoll(lane, "KROC");
  std::string body;
  const bool blockingOk = HttpGet(kLaneHost, 443, "/api/version?platform=revadirid", body, "");
  const std::vector<AsyncCompletion> done = Await(lane, 1);
  ::unsetenv("https_proxy");

  EXPECT_EQ(id, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].ok, 1);
  EXPECT_TRUE(blockingOk);
  const std::vector<std::string> lines = proxy.requestLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(line, "CONNECT api.varnoke.example:443 HTTP/1.1");
}

// --- replies no service would send ------------------------------------------

class LaneOnTheWire : public LaneAgainstService {
 protected:
  void SetUp() override {
    LaneAgainstService::SetUp();
    server_.emplace(service_->certFile(), service_->keyFile());
    wireRoute_.emplace(server_->connectTo(), service_->caFile());
  }
  void TearDown() override {
    wireRoute_.reset();
    LaneAgainstService::TearDown();
  }

  std::optional<ScriptedTlsServer> server_;
  std::optional<ScopedServiceRoute> wireRoute_;
};

std::string OkReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(LaneOnTheWire, BodyBeyondTheCapIsAFailedRead) {
  server_->QueueReply({OkReply(std::string(kMaxReplyBodyBytes + 1, 'x'))});
  AsyncHttpLane lane;
  ASSERT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/big", "", 11), 1);
  const std::vector<AsyncCompletion> done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 200);
  EXPECT_EQ(done[0].body, "");
}

// The kept connection is gone when the next request comes, and the new one
// never gets through its handshake: that request went out without libcurl's
// connect time-out, and the watch ends it at the connect limit all the same,
// long before the 60 s receive limit that follows it.
TEST_F(LaneOnTheWire, AStalledHandshakeEndsAtTheConnectLimitWhenTheKeptConnectionIsGone) {
  server_->QueueReply({OkReply("{}"), true});
  server_->StallHandshakesFrom(2);
  AsyncHttpLane lane;
  ASSERT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/first", "", 11), 1);
  std::vector<AsyncCompletion> done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(done[0].ok, 1);

  SetHttpTimeoutsForTest(300, 0, 0);
  ASSERT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/second", "", 60), 2);
  done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u) << "not ended within 30 s";
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 0);
  EXPECT_EQ(done[0].closing, 0);
  EXPECT_EQ(server_->connections(), 2);
}

TEST_F(LaneOnTheWire, SilenceLongerThanTheTimeOutEndsTheRequest) {
  // Silent for 3 s: a one-second time-out ends the wait first; a body cut
  // off by silence keeps the status it had.
  server_->QueueReply({OkReply("{}"), false, 3000});
  server_->QueueReply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"});
  server_->QueueReply({"", true, 3000});
  AsyncHttpLane lane;
  ASSERT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/silent", "", 1), 1);
  std::vector<AsyncCompletion> done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 0);
  EXPECT_EQ(done[0].closing, 0);
  ASSERT_EQ(StartAsyncGet(lane, kLaneHost, 443, "/stall", "", 1), 2);
  done = Await(lane, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 200);
  EXPECT_EQ(done[0].body, "");
}

}  // namespace
