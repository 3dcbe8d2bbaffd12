// The FTG outbox phase with the service replaced: what each operation posts,
// which wait or go, what the local tables take at once, and what the host
// tick is told.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "support/log_lock_watch.h"
#include "platform/sys/clock.h"
#include "service/ftg_outbox.h"
#include "service/worker_steps.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/taxi_network.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;
using Edges = std::vector<std::int32_t>;

TEST(BuildFtgOpRequest, EachKindPostsItsPathAndBody) {
  struct Case {
    FtgOp op;
    const char* path;
    const char* body;
  };
  FtgOp route{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .edges = {3, 1}, .rev = "p1"};
  FtgOp stop = route;
  stop.flag = true;
  stop.end = 0.0;
  FtgOp stopWithText = route;
  stopWithText.flag = true;
  stopWithText.target = "hold short";
  const Case cases[] = {
      {{.kind = "request", .icao = "EDDF", .callsign = "DLH1"}, "/api/ftg/EDDF/request",
       R"({"atc":"EDDF_TWR","callsign":"DLH1","v":"1.6.2"})"},
      {{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"}, "/api/ftg/EDDF/request",
       R"({"callsign":"DLH1","cancel":true,"v":"1.6.2"})"},
      {route, "/api/ftg/EDDF/route", R"({"callsign":"DLH1","edges":[3,1],"rev":"p1","v":"1.6.2"})"},
      {stop, "/api/ftg/EDDF/route", R"({"callsign":"DLH1","edges":[3,1],"end":0.0,"rev":"p1","stop":"stop","v":"1.6.2"})"},
      {stopWithText, "/api/ftg/EDDF/route",
       R"({"callsign":"DLH1","edges":[3,1],"rev":"p1","stop":"hold short","v":"1.6.2"})"},
      {{.kind = "window", .icao = "EDDF", .callsign = "DLH1", .s0 = 10, .s1 = 250.5}, "/api/ftg/EDDF/window",
       R"({"callsign":"DLH1","s0":10.0,"s1":250.5,"v":"1.6.2"})"},
      {{.kind = "window", .icao = "EDDF", .callsign = "DLH1", .holdBar = "B1", .s0 = 0, .s1 = 5},
       "/api/ftg/EDDF/window", R"({"callsign":"DLH1","holdBar":"B1","s0":0.0,"s1":5.0,"v":"1.6.2"})"},
      {{.kind = "handoff", .icao = "EDDF", .callsign = "DLH1", .target = "EDDF_GND"}, "/api/ftg/EDDF/handoff",
       R"({"atc":"EDDF_TWR","callsign":"DLH1","to":"EDDF_GND","v":"1.6.2"})"},
      {{.kind = "handoff", .icao = "EDDF", .callsign = "DLH1", .flag = true}, "/api/ftg/EDDF/handoff",
       R"({"atc":"EDDF_TWR","callsign":"DLH1","cancel":true,"v":"1.6.2"})"},
      {{.kind = "horesp", .icao = "EDDF", .callsign = "DLH1", .flag = true}, "/api/ftg/EDDF/handoff/respond",
       R"({"accept":true,"atc":"EDDF_TWR","callsign":"DLH1","v":"1.6.2"})"},
      {{.kind = "adopt", .icao = "EDDF", .callsign = "DLH1"}, "/api/ftg/EDDF/adopt",
       R"({"atc":"EDDF_TWR","callsign":"DLH1","v":"1.6.2"})"},
      {{.kind = "green", .icao = "EDDF", .index = 17, .flag = true}, "/api/ftg/EDDF/greens", R"({"17":true,"v":"1.6.2"})"},
  };
  for (const Case& c : cases) {
    const auto request = BuildFtgOpRequest(c.op, "EDDF_TWR");
    ASSERT_TRUE(request) << c.path;
    EXPECT_EQ(request->path, c.path);
    EXPECT_EQ(request->body.dump(), c.body) << c.op.kind;
  }
  EXPECT_FALSE(BuildFtgOpRequest({.kind = "bogus", .icao = "EDDF", .callsign = "DLH1"}, "X"));
  EXPECT_FALSE(BuildFtgOpRequest({.kind = "request", .icao = "ED/../X", .callsign = "DLH1"}, "X"));
}

TEST(ReadFtgOpAnswer, TheErrorTextIsCleanedAndRevMismatchFoundAnywhere) {
  EXPECT_EQ(ReadFtgOpAnswer(R"x({"error":"route: rev mismatch (p2)"})x").error, "route: rev mismatch (p2)");
  EXPECT_TRUE(ReadFtgOpAnswer(R"x({"error":"route: rev mismatch (p2)"})x").revMismatch);
  EXPECT_EQ(ReadFtgOpAnswer(R"({"error":"two\nlines"})").error, "twolines");
  // Past what the chat shows.
  const FtgOpAnswer late = ReadFtgOpAnswer(json{{"error", std::string(300, 'x') + " rev\x1B mismatch"}}.dump());
  EXPECT_TRUE(late.revMismatch);
  EXPECT_LE(late.error.size(), kServiceTextCap);
  for (const char* reply : {"", "not json", "[1]", R"({"error": 5})", R"({"message":"rev mismatch"})"}) {
    EXPECT_EQ(ReadFtgOpAnswer(reply).error, "") << reply;
    EXPECT_FALSE(ReadFtgOpAnswer(reply).revMismatch) << reply;
  }
}

// The phase on the shared tables, EDDF with a fresh light status, runway
// data of revision 7, a network "p1" and a state listing DLH1's route.
class FtgOutboxPhase : public ::testing::Test {
 protected:
  struct Posted {
    std::string path;
    json body;
  };

  FtgOutboxPhase() { Reset(); }
  ~FtgOutboxPhase() override { ResetSharedState(); }

  static void Reset() {
    ResetSharedState();
    Locked([] {
      myCallsign = "EDDF_TWR";
      activeAirports = {"EDDF"};
      lightStatusStamps[NormalizeIcao("EDDF")] = NowSeconds();
      runwayDataRevisions[NormalizeIcao("EDDF")] = 7;
      TaxiNetwork network;
      network.available = true;
      network.pubRev = "p1";
      taxiNetworks["EDDF"] = network;
      FtgServerState state;
      state.active = {"DLH1"};
      state.sessions["DLH1"].stop = "stop";
      state.routes["DLH1"] = {4, 5, 6};
      ftgStateByAirport["EDDF"] = state;
      return 0;
    });
  }

  // The light status as just read, after the clock moved.
  static void FreshStatus() {
    Locked([] { return lightStatusStamps[NormalizeIcao("EDDF")] = NowSeconds(); });
  }

  // Queued as the controller's commands queue it: a stop, GO, route, clear
  // or end as the flight's newest word.
  static void Queue(const FtgOp& op) {
    Locked([&] {
      QueueFtgOp(op);
      return 0;
    });
  }

  // What the flight's words leave it shown as: "stop", "down" (a clear or
  // end), "route", or "" as the service has it. Caller holds stateMutex.
  static std::string ShownAs(const std::string& key = "EDDF|DLH1") {
    const auto words = ftgWords.find(key);
    if (words == ftgWords.end()) return "";
    const FtgWord* word = ShownFtgWord(words->second);
    if (word == nullptr) return "";
    switch (word->kind) {
      case FtgWordKind::kStop:
        return "stop";
      case FtgWordKind::kRoute:
        return "route";
      default:
        return "down";
    }
  }

  // Runs the phase; the service answers each post with `answer`.
  void Run(const std::string& token = "T1") {
    RunFtgOutbox(token, waits_,
                 [this](const FtgOpRequest& request, FtgOpReply& reply) {
                   posted_.push_back({request.path, request.body});
                   if (duringPost_) duringPost_(request);
                   reply.body = reply_;
                   reply.status = accept_ ? 200 : status_;
                   reply.retryAfter = retryAfter_;
                   reply.wentOut = wentOut_;
                   return accept_;
                 });
  }

  // A fresh state: nothing posted, nothing kept or waited for; the next
  // post is refused.
  void StartOver() {
    Reset();
    posted_.clear();
    waits_ = FtgOperationWaits{};
    accept_ = false;
  }

  // From a fresh state, DLH1's stop is refused 429 with `retryAfter` and
  // kept for the wait.
  void KeepAStopRefusedWithAWait(int retryAfter) {
    Reset();
    posted_.clear();
    waits_ = FtgOperationWaits{};
    accept_ = false;
    status_ = 429;
    retryAfter_ = retryAfter;
    Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
    Run();
  }

  static FtgOp Route(std::uint64_t sendId = 0) {
    return FtgOp{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .edges = {7, 8}, .rev = "p1", .end = 120.0,
                 .runwayRev = 7, .sendId = sendId};
  }
  static FtgOp Window(double s0, double s1) {
    return FtgOp{.kind = "window", .icao = "EDDF", .callsign = "DLH1", .edges = {4, 5, 6}, .rev = "p1", .s0 = s0,
                 .s1 = s1, .runwayRev = 7};
  }

  std::vector<Posted> posted_;
  std::function<void(const FtgOpRequest&)> duringPost_;
  bool accept_ = true;
  int status_ = 500;     // of a refusal
  int retryAfter_ = 0;   // of every answer
  bool wentOut_ = true;  // of every post
  FtgOperationWaits waits_;
  std::string reply_ = R"({"ok":true})";
  ProductLogScope log_;
};

TEST_F(FtgOutboxPhase, WithoutATokenNothingGoesAndTheControllerIsToldOnce) {
  signInPromptDue.store(false);
  for (std::uint64_t id = 1; id <= 5; ++id) Queue(Route(id));
  Run("");
  EXPECT_TRUE(posted_.empty());
  Locked([] {
    EXPECT_TRUE(ftgOutbox.empty()) << "nothing stays queued";
    EXPECT_EQ(ftgNotice, std::vector<std::string>{kFtgNoTokenNotice});
    EXPECT_EQ(ftgRoutesFailed.size(), 5u);
    return 0;
  });
  EXPECT_TRUE(signInPromptDue.load());

  // Windows alone, queued by the rolling window, ask for no sign-in.
  signInPromptDue.store(false);
  Queue(Window(0, 100));
  Run("");
  EXPECT_FALSE(signInPromptDue.load());
}

TEST_F(FtgOutboxPhase, AnAcceptedRouteIsTheFlightsRouteAtOnce) {
  Queue(Route(9));
  Run();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].path, "/api/ftg/EDDF/route");
  Locked([] {
    const FtgServerState& state = ftgStateByAirport.at("EDDF");
    EXPECT_EQ(state.routes.at("DLH1"), (Edges{7, 8}));
    EXPECT_TRUE(state.greens.count(7) && state.greens.count(8));
    EXPECT_EQ(state.ends.at("DLH1"), 120.0);
    EXPECT_EQ(state.sessions.at("DLH1").stop, "") << "a new route runs";
    EXPECT_EQ(ftgRoutesAccepted, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 9}}));
    EXPECT_TRUE(ftgSendIds.sent.count(9));
    EXPECT_TRUE(ftgWindowTables.windowRetryKeys.count("EDDF|DLH1"));
    EXPECT_EQ(ftgRouteRunwayRevisions.at("EDDF|DLH1"), 7u);
    return 0;
  });
  EXPECT_EQ(log_.Lines("ftg route"), std::vector<std::string>{"ftg route DLH1 @ EDDF -> ok"});
}

TEST_F(FtgOutboxPhase, ARouteWithACancelQueuedBehindItLeavesTheStateAlone) {
  // A cancel later in the same batch, and one the controller queues while
  // the route is on its way.
  for (const bool inBatch : {true, false}) {
    posted_.clear();
    Queue(Route());
    const FtgOp cancel{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
    if (inBatch) {
      Queue(cancel);
      duringPost_ = nullptr;
    } else {
      duringPost_ = [&](const FtgOpRequest& request) {
        if (request.path.ends_with("/route")) Queue(cancel);
      };
    }
    Run();
    Locked([&] {
      EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.count("DLH1"), 0u) << "the route is not shown lit: " << inBatch;
      ftgOutbox.clear();
      return 0;
    });
  }
}

TEST_F(FtgOutboxPhase, HeldRoutesLeaveANoteAndAreDropped) {
  FtgOp oldRunwayData = Route(3);
  oldRunwayData.runwayRev = 0;
  Queue(oldRunwayData);
  FtgOp stop = oldRunwayData;
  stop.callsign = "BAW2";
  stop.flag = true;
  Queue(stop);
  Run();
  ASSERT_EQ(posted_.size(), 1u) << "the stop goes";
  EXPECT_EQ(posted_[0].body.value("stop", ""), "stop");
  Locked([] {
    EXPECT_EQ(ftgRouteNotesIn.at("EDDF|DLH1"), kFtgHeldForRunwayData);
    EXPECT_TRUE(ftgOutbox.empty());
    lightStatusStamps[NormalizeIcao("EDDF")] = NowSeconds() - 31.0;
    return 0;
  });
  Queue(Route(4));
  Run();
  EXPECT_EQ(posted_.size(), 1u);
  Locked([] {
    EXPECT_EQ(ftgRouteNotesIn.at("EDDF|DLH1"), kFtgHeldForLightStatus);
    EXPECT_EQ(ftgRoutesFailed, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 3}, {"EDDF|DLH1", 4}}));
    return 0;
  });
}

TEST_F(FtgOutboxPhase, AWithdrawnRouteIsNotSent) {
  Locked([] { return ftgSendIds.withdrawn.insert(5).second; });
  Queue(Route(5));
  Run();
  EXPECT_TRUE(posted_.empty());
  Locked([] {
    EXPECT_TRUE(ftgSendIds.withdrawn.empty());
    EXPECT_EQ(ftgRoutesFailed, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 5}}));
    return 0;
  });
}

TEST_F(FtgOutboxPhase, AWindowForAnotherRouteOrNetworkIsWorkedOutAgain) {
  FtgOp otherRoute = Window(0, 100);
  otherRoute.edges = {4, 5};
  FtgOp otherNetwork = Window(0, 100);
  otherNetwork.rev = "p0";
  FtgOp otherFlight = Window(0, 100);
  otherFlight.callsign = "BAW2";
  for (const FtgOp& op : {otherRoute, otherNetwork, otherFlight}) Queue(op);
  Run();
  EXPECT_TRUE(posted_.empty());
  Locked([] {
    EXPECT_EQ(ftgWindowTables.windowRetryKeys, (std::set<std::string>{"EDDF|BAW2", "EDDF|DLH1"}));
    return 0;
  });
}

TEST_F(FtgOutboxPhase, AWindowWhileTheStatusIsStaleShrinksToWhatTheServiceHas) {
  Queue(Window(40, 250));
  Run();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_TRUE(log_.Lines("ftg window").empty()) << "an accepted window is not logged";
  Locked([] {
    EXPECT_EQ(ftgWindowTables.windowAcked.at("EDDF|DLH1").s1, 250.0);
    lightStatusStamps.clear();
    return 0;
  });
  Queue(Window(10, 300));
  Run();
  EXPECT_EQ(posted_.size(), 1u) << "narrowed to the window the service has: nothing to send";
  Queue(Window(60, 200));
  Run();
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].body["s0"], 60.0);
  EXPECT_EQ(posted_[1].body["s1"], 200.0);
}

TEST_F(FtgOutboxPhase, FailedWindowsBackOffWithOneNotice) {
  accept_ = false;
  reply_ = "";
  for (int i = 0; i < 3; ++i) {
    Queue(Window(0, 100));
    Run();
    const double now = NowSeconds();
    Locked([&] {
      const FtgWindowRetry& retry = ftgWindowTables.windowRetryAt.at("EDDF|DLH1");
      EXPECT_NEAR(retry.nextTry - now, i == 0 ? 2.0 : i == 1 ? 4.0 : 5.0, 0.5);
      if (i == 0) {
        EXPECT_EQ(ftgNotice, std::vector<std::string>{"FTG window DLH1 @ EDDF: refused by the service (HTTP 500)"});
      } else {
        EXPECT_TRUE(ftgNotice.empty()) << "told once";
      }
      ftgNotice.clear();
      return 0;
    });
    // The gate lets the next window through once the wait is over.
    AdvanceClockForTest(6 * kNanosecondsPerSecond);
  }
  EXPECT_EQ(posted_.size(), 3u);
  EXPECT_EQ(log_.Lines("ftg window").size(), 3u);
  EXPECT_EQ(log_.Lines("ftg window").front(), "ftg window DLH1 @ EDDF -> err ()");
}

// A 429 or 503 with Retry-After holds that path back for the time asked, 10 s
// at most, as the light states: a window waits for it instead of its own
// short back-off, the controller's own operation is not sent and he hears
// when to try again; other paths go.
TEST_F(FtgOutboxPhase, RetryAfterHoldsThePathBackForTheTimeAsked) {
  struct Case {
    const char* name;
    int status;
    int retryAfter;
    double wait;  // seconds the window and the route are held
  } cases[] = {
      {"429 asks for 5 s", 429, 5, 5},
      {"503 asks for 8 s", 503, 8, 8},
      {"500 asks for nothing", 500, 30, 2},
      {"a wait beyond the cap", 429, 3600, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    posted_.clear();
    accept_ = false;
    status_ = c.status;
    retryAfter_ = c.retryAfter;
    reply_ = "";
    Queue(Window(0, 100));
    Run();
    ASSERT_EQ(posted_.size(), 1u);
    const double failedAt = NowSeconds();
    Locked([&] {
      EXPECT_NEAR(ftgWindowTables.windowRetryAt.at("EDDF|DLH1").nextTry - failedAt, c.wait, 0.5);
      const std::string expected = c.wait > 2 ? "FTG window DLH1 @ EDDF: the server is busy (HTTP " +
                                                    std::to_string(c.status) + ") - try again in " +
                                                    std::to_string(static_cast<int>(c.wait)) + " s"
                                              : "FTG window DLH1 @ EDDF: refused by the service (HTTP 500)";
      EXPECT_EQ(ftgNotice, std::vector<std::string>{expected});
      ftgNotice.clear();
      return 0;
    });
    accept_ = true;
    retryAfter_ = 0;
    // Within the wait the window is only marked to be worked out again; an
    // operation of another path goes.
    AdvanceClockForTest(static_cast<std::int64_t>((c.wait - 1) * kNanosecondsPerSecond));
    FreshStatus();
    Queue(Window(0, 100));
    Queue({.kind = "request", .icao = "EDDF", .callsign = "BAW2"});
    Run();
    ASSERT_EQ(posted_.size(), 2u) << "a window within the wait";
    EXPECT_EQ(posted_.back().path, "/api/ftg/EDDF/request");
    EXPECT_TRUE(Locked([] { return ftgWindowTables.windowRetryKeys.count("EDDF|DLH1") > 0; }));
    AdvanceClockForTest(1 * kNanosecondsPerSecond);
    FreshStatus();
    Queue(Window(0, 100));
    Run();
    ASSERT_EQ(posted_.size(), 3u);
    EXPECT_EQ(posted_.back().path, "/api/ftg/EDDF/window");
    AdvanceClockForTest(400 * kNanosecondsPerSecond);
  }

  // A route answered 429 holds the next route until the wait is over; it is
  // not sent, and its send id is reported back.
  Reset();
  posted_.clear();
  accept_ = false;
  status_ = 429;
  retryAfter_ = 60;
  Queue(Route(1));
  Run();
  EXPECT_EQ(Locked([] { return ftgNotice; }),
            std::vector<std::string>{"FTG route DLH1 @ EDDF: the server is busy (HTTP 429) - try again in 10 s"});
  accept_ = true;
  retryAfter_ = 0;
  AdvanceClockForTest(5 * kNanosecondsPerSecond);
  FreshStatus();
  Queue(Route(2));
  Run();
  EXPECT_EQ(posted_.size(), 1u);
  Locked([] {
    EXPECT_EQ(ftgNotice,
              (std::vector<std::string>{"FTG route DLH1 @ EDDF: the server is busy (HTTP 429) - try again in 10 s",
                                        "FTG route DLH1 @ EDDF: the server is busy - try again in 5 s"}))
        << "the second waits behind the first";
    EXPECT_EQ(ftgRoutesFailed, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 1}, {"EDDF|DLH1", 2}}));
    return 0;
  });
  EXPECT_EQ(log_.Lines("ftg route DLH1 @ EDDF -> not sent"),
            std::vector<std::string>{"ftg route DLH1 @ EDDF -> not sent (the service asked to wait)"});
  AdvanceClockForTest(5 * kNanosecondsPerSecond);
  FreshStatus();
  Queue(Route(3));
  Run();
  EXPECT_EQ(posted_.size(), 2u);
}

constexpr const char* kKeptNotice =
    "FTG STOP DLH1 @ EDDF: the server is busy - stops, clears and ends are kept and tried again every 10 s at most "
    "until it takes them";
constexpr const char* kKeptStopWentNotice = "FTG route @ EDDF: DLH1's stop went out";

// While the service asks the route path to wait, what takes greens down goes
// at once; a refusal with a wait, however long, keeps it, shown as sent, and
// it goes again within 10 s, each time it is refused again. The controller
// hears of it once, and once more when it went.
TEST_F(FtgOutboxPhase, StopsAndClearsGoThroughAWaitAndAreKeptAtMostTenSecondsWhenRefusedWithOne) {
  FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  FtgOp clear{.kind = "route", .icao = "EDDF", .callsign = "BAW2", .rev = "p1"};
  const auto readWithTheRoutes = [] {
    FtgServerState read;
    read.active = {"DLH1", "BAW2"};
    read.routes["DLH1"] = {4, 5, 6};
    read.routes["BAW2"] = {9};
    ApplyFtgState("EDDF", read, NowSeconds());
    return ftgStateByAirport.at("EDDF").routes.size();
  };
  Locked([] {
    ftgStateByAirport["EDDF"].routes["BAW2"] = {9};
    ftgStateByAirport["EDDF"].sessions["BAW2"];
    ftgStateByAirport["EDDF"].active.push_back("BAW2");
    return 0;
  });

  // A route answered 429 with a wait past any cap: the path waits 10 s.
  accept_ = false;
  status_ = 429;
  retryAfter_ = 99999999;
  Queue(Route(1));
  Run();
  ASSERT_EQ(posted_.size(), 1u);
  // The stop and the clear go at once, a route does not; both are refused
  // with the wait again, and kept.
  AdvanceClockForTest(10 * kNanosecondsPerSecond);
  FreshStatus();
  Locked([] { return ftgNotice.clear(), 0; });
  Queue(stop);
  Queue(Route(2));
  Queue(clear);
  Run();
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[1].body.value("stop", ""), "stop");
  EXPECT_EQ(posted_[2].body["callsign"], "BAW2");
  Locked([&] {
    EXPECT_EQ(ftgNotice, (std::vector<std::string>{kKeptNotice,
                                                   "FTG route DLH1 @ EDDF: the server is busy - try again in 10 s"}))
        << "told once, for the first one kept";
    EXPECT_EQ(ftgRoutesFailed, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 1}, {"EDDF|DLH1", 2}}))
        << "only the routes are reported not sent";
    EXPECT_EQ(ShownAs(), "stop") << "the GO held back gives the kept stop its place back";
    EXPECT_EQ(readWithTheRoutes(), 0u) << "a state read meanwhile lights neither route again";
    ftgNotice.clear();
    return 0;
  });
  EXPECT_EQ(log_.Lines("ftg route DLH1 @ EDDF -> kept"),
            std::vector<std::string>{"ftg route DLH1 @ EDDF -> kept: the server is busy"});
  ASSERT_EQ(waits_.kept.size(), 2u);
  EXPECT_NEAR(*NextKeptFtgOpAt(waits_) - NowSeconds(), 10.0, 0.5);

  // Within the 10 s nothing is sent again.
  AdvanceClockForTest(9 * kNanosecondsPerSecond);
  Run();
  EXPECT_EQ(posted_.size(), 3u);
  // Then both are due; the first is refused with a wait again, and the
  // second waits with it without asking; both stay shown, without a word.
  AdvanceClockForTest(2 * kNanosecondsPerSecond);
  retryAfter_ = 60;
  Run();
  ASSERT_EQ(posted_.size(), 4u);
  EXPECT_EQ(posted_[3].body["callsign"], "DLH1");
  EXPECT_EQ(waits_.kept.size(), 2u);
  EXPECT_NEAR(*NextKeptFtgOpAt(waits_) - NowSeconds(), 10.0, 0.5);
  Locked([&] {
    EXPECT_TRUE(ftgNotice.empty());
    EXPECT_EQ(readWithTheRoutes(), 0u);
    EXPECT_EQ(ftgStateByAirport.at("EDDF").sessions.at("DLH1").stop, "stop");
    return 0;
  });
  // Taken at the next try: both went, and the controller hears it.
  AdvanceClockForTest(11 * kNanosecondsPerSecond);
  accept_ = true;
  retryAfter_ = 0;
  Run();
  ASSERT_EQ(posted_.size(), 6u);
  EXPECT_EQ(posted_[4].body.value("stop", ""), "stop");
  EXPECT_TRUE(posted_[5].body["edges"].empty());
  EXPECT_TRUE(waits_.kept.empty());
  EXPECT_FALSE(NextKeptFtgOpAt(waits_));
  Locked([&] {
    EXPECT_EQ(ftgNotice, std::vector<std::string>{"FTG route @ EDDF: DLH1's stop and BAW2's clear went out"});
    EXPECT_EQ(ShownAs(), "stop") << "until a state read since it was taken decides";
    EXPECT_EQ(ShownAs("EDDF|BAW2"), "down");
    EXPECT_EQ(ftgRoutesFailed.size(), 2u);
    return 0;
  });
}

// A stop let through a wait ends it when the service takes it: a route
// queued after it goes at once. One the service fails otherwise leaves the
// wait to the others.
TEST_F(FtgOutboxPhase, AStopTakenDuringAWaitEndsIt) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "the stop taken" : "the stop failed");
    Reset();
    posted_.clear();
    waits_ = FtgOperationWaits{};
    accept_ = false;
    status_ = 503;
    retryAfter_ = 120;
    Queue(Route(1));
    Run();
    accept_ = taken;
    status_ = 500;
    retryAfter_ = 0;
    Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
    Run();
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[1].body.value("stop", ""), "stop");
    accept_ = true;
    Queue(Route(2));
    Run();
    EXPECT_EQ(posted_.size(), taken ? 3u : 2u);
    EXPECT_EQ(Locked([] { return ftgRoutesFailed.size(); }), taken ? 1u : 2u);
  }
}

// The service's wait on a kept stop ends at once when it takes another
// operation at that airport; one at another airport changes nothing.
TEST_F(FtgOutboxPhase, AKeptStopGoesAtTheNextPassOnceTheServiceTakesAnotherOperationAtItsAirport) {
  struct Case {
    const char* name;
    FtgOp taken;
    bool ends;
  };
  // Another flight's window: DLH1's own are not sent while it is stopped.
  const auto bawWindow = [](double s0, double s1) {
    FtgOp window = Window(s0, s1);
    window.callsign = "BAW2";
    return window;
  };
  const auto bawRoute = [] {
    Locked([] { return ftgStateByAirport.at("EDDF").routes["BAW2"] = {4, 5, 6}, 0; });
  };
  const Case cases[] = {
      {"a window at the airport", bawWindow(0, 100), true},
      {"a request at the airport", {.kind = "request", .icao = "EDDF", .callsign = "BAW2"}, true},
      {"a request at another airport", {.kind = "request", .icao = "EDDM", .callsign = "BAW2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepAStopRefusedWithAWait(99999999);
    bawRoute();
    ASSERT_EQ(waits_.kept.size(), 1u);
    accept_ = true;
    retryAfter_ = 0;
    AdvanceClockForTest(kNanosecondsPerSecond);
    FreshStatus();
    Queue(c.taken);
    Run();
    ASSERT_EQ(posted_.size(), 2u);
    Run();
    EXPECT_EQ(posted_.size(), c.ends ? 3u : 2u);
    if (c.ends) EXPECT_EQ(posted_.back().body.value("stop", ""), "stop");
    EXPECT_EQ(waits_.kept.empty(), c.ends);
  }

  // The route path still refuses it: a second window taken does not send it
  // again before its time, a route taken does.
  KeepAStopRefusedWithAWait(99999999);
  bawRoute();
  accept_ = true;
  Queue(bawWindow(0, 100));
  Run();
  accept_ = false;
  Run();
  ASSERT_EQ(posted_.size(), 3u) << "sent again once after the window";
  ASSERT_EQ(waits_.kept.size(), 1u);
  accept_ = true;
  AdvanceClockForTest(kNanosecondsPerSecond);
  FreshStatus();
  Queue(bawWindow(0, 110));
  Run();
  Run();
  ASSERT_EQ(posted_.size(), 4u) << "not after a second window";
  Queue({.kind = "route", .icao = "EDDF", .callsign = "BAW2", .rev = "p1"});
  Run();
  Run();
  ASSERT_EQ(posted_.size(), 6u) << "but after a route";
  EXPECT_EQ(posted_.back().body.value("stop", ""), "stop");
}

// An end takes the flight's greens down too: it goes through a wait on the
// request path and is kept like a stop when refused with one.
TEST_F(FtgOutboxPhase, AnEndGoesThroughTheRequestPathsWaitAndIsKeptLikeAStop) {
  accept_ = false;
  status_ = 503;
  retryAfter_ = 120;
  Queue({.kind = "request", .icao = "EDDF", .callsign = "BAW2"});
  Run();
  ASSERT_EQ(posted_.size(), 1u);
  Locked([] { return ftgNotice.clear(), 0; });
  Queue({.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"});
  Queue({.kind = "request", .icao = "EDDF", .callsign = "KLM3"});
  Run();
  ASSERT_EQ(posted_.size(), 2u) << "the end goes, the request waits";
  EXPECT_EQ(posted_[1].body["cancel"], true);
  Locked([] {
    EXPECT_EQ(ftgNotice.front(),
              "FTG END DLH1 @ EDDF: the server is busy - stops, clears and ends are kept and tried again every 10 s "
              "at most until it takes them");
    EXPECT_EQ(ShownAs(), "down") << "a state read meanwhile does not bring the flight back";
    return 0;
  });
  AdvanceClockForTest(11 * kNanosecondsPerSecond);
  accept_ = true;
  retryAfter_ = 0;
  Run();
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[2].body["cancel"], true);
  EXPECT_TRUE(waits_.kept.empty());
  EXPECT_EQ(Locked([] { return ShownAs(); }), "down") << "taken: until a state read since decides";
}

// The chat line of the first operation kept at EDDF, `named` as the chat
// names it ("STOP DLH1"), for `what` happened.
std::string KeptNotice(const std::string& named, const std::string& what) {
  return "FTG " + named + " @ EDDF: " + what +
         " - stops, clears and ends are kept and tried again every 10 s at most until it takes them";
}

// A stop, clear or end that does not go through for any reason but a
// refusal for good is kept, shown as sent, and tried again 2 s later; the
// controller hears what happened, and never that the token may be at fault.
// A refusal for good drops it with the service's reason.
TEST_F(FtgOutboxPhase, AStopClearOrEndIsKeptForAnyFailureButARefusalForGood) {
  struct Case {
    const char* name;
    int status;
    int retryAfter;
    bool wentOut;
    const char* reply;
    const char* told;  // what happened, or why it was dropped
    bool kept;
  };
  const Case cases[] = {
      {"503 without Retry-After", 503, 0, true, "", "the server answered 503", true},
      {"429 with a Retry-After of 0", 429, 0, true, "", "the server answered 429", true},
      {"500 in words", 500, 0, true, R"({"error":"db down"})", "the server answered 500 (db down)", true},
      {"401", 401, 0, true, "", "the server answered 401", true},
      {"a dropped connection", 0, 0, true, "", "no answer from the server", true},
      {"no connection", 0, 0, false, "", "no answer from the server", true},
      {"an answer cut short", 200, 0, true, "", "the server's answer was cut short", true},
      {"400", 400, 0, true, "", "refused by the service (HTTP 400)", false},
      {"403 in words", 403, 0, true, R"({"error":"not yours"})", "refused by the service (HTTP 403: not yours)", false},
      {"404", 404, 0, true, "", "refused by the service (HTTP 404)", false},
      {"409 in words", 409, 0, true, R"({"error":"no session"})", "refused by the service (HTTP 409: no session)",
       false},
      {"422", 422, 0, true, "", "refused by the service (HTTP 422)", false},
  };
  FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  FtgOp clear{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .rev = "p1"};
  FtgOp end{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  // How the chat names each when it was refused for good.
  const std::map<std::string, std::string> named = {{"STOP", "FTG STOP DLH1 @ EDDF"},
                                                    {"route", "FTG CLEAR DLH1 @ EDDF"},
                                                    {"cancel", "FTG END DLH1 @ EDDF"}};
  for (const Case& c : cases) {
    for (const FtgOp& op : {stop, clear, end}) {
      SCOPED_TRACE(std::string(c.name) + ", " + op.kind + (op.flag ? " stop" : ""));
      Reset();
      posted_.clear();
      waits_ = FtgOperationWaits{};
      accept_ = false;
      status_ = c.status;
      retryAfter_ = c.retryAfter;
      wentOut_ = c.wentOut;
      reply_ = c.reply;
      Queue(op);
      Run();
      ASSERT_EQ(posted_.size(), 1u);
      Locked([&] {
        const std::string name = named.at(op.flag ? "STOP" : op.kind);
        const std::string told = c.kept ? KeptNotice(name.substr(4, name.size() - 11), c.told) : name + ": " + c.told;
        EXPECT_EQ(ftgNotice, std::vector<std::string>{told});
        // A stop kept is shown stopped, a clear or end kept as what it does;
        // one refused for good leaves the flight as the service shows it.
        EXPECT_EQ(ShownAs(), c.kept ? (op.flag ? "stop" : "down") : "");
        EXPECT_EQ(ftgFlightsAsServed.count("EDDF|DLH1") > 0, !c.kept);
        return 0;
      });
      ASSERT_EQ(waits_.kept.size(), c.kept ? 1u : 0u);
      if (!c.kept) continue;
      EXPECT_NEAR(*NextKeptFtgOpAt(waits_) - NowSeconds(), 2.0, 0.5);
      EXPECT_EQ(log_.Lines(FtgOpLogName(op) + " -> kept").back(), FtgOpLogName(op) + " -> kept: " + c.told);
      // Taken at the next try.
      accept_ = true;
      AdvanceClockForTest(2 * kNanosecondsPerSecond + 1000);
      FreshStatus();
      Run();
      ASSERT_EQ(posted_.size(), 2u);
      EXPECT_EQ(posted_[1].body, posted_[0].body);
      EXPECT_TRUE(waits_.kept.empty());
    }
  }
}

// A kept stop waits 2, 4, 8, then 10 s between its tries, never longer, and
// goes at the first try the service takes; the chat hears of it when it was
// kept and when it went out, once each.
TEST_F(FtgOutboxPhase, AKeptStopIsTriedAgainAfterTwoFourEightThenEveryTenSeconds) {
  accept_ = false;
  status_ = 503;
  reply_ = "";
  Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
  Run();
  std::size_t tries = 1;
  for (const double wait : {2.0, 4.0, 8.0, 10.0, 10.0}) {
    SCOPED_TRACE(wait);
    ASSERT_EQ(posted_.size(), tries);
    EXPECT_NEAR(*NextKeptFtgOpAt(waits_) - NowSeconds(), wait, 0.3);
    AdvanceClockForTest(static_cast<std::int64_t>((wait - 0.5) * kNanosecondsPerSecond));
    Run();
    EXPECT_EQ(posted_.size(), tries) << "not before its time";
    AdvanceClockForTest(kNanosecondsPerSecond);
    Run();
    EXPECT_EQ(posted_.size(), ++tries);
    EXPECT_EQ(Locked([] { return ShownAs(); }), "stop");
  }
  accept_ = true;
  AdvanceClockForTest(10 * kNanosecondsPerSecond + 1000);
  Run();
  ASSERT_EQ(posted_.size(), tries + 1);
  for (const Posted& post : posted_) EXPECT_EQ(post.body.value("stop", ""), "stop");
  EXPECT_TRUE(waits_.kept.empty());
  EXPECT_EQ(Locked([] { return ftgNotice; }),
            (std::vector<std::string>{KeptNotice("STOP DLH1", "the server answered 503"), kKeptStopWentNotice}));
}

// The chat says which of the kept operations went out: not one that a newer
// word replaced before it went.
TEST_F(FtgOutboxPhase, TheChatSaysWhichKeptOperationsWentOut) {
  struct Case {
    const char* name;
    std::vector<FtgOp> kept;  // refused with a wait, one pass each
    std::vector<FtgOp> taken;  // then taken, before the kept ones are due
    std::vector<std::string> told;
  };
  const auto stopOf = [](const char* callsign) {
    return FtgOp{.kind = "route", .icao = "EDDF", .callsign = callsign, .flag = true};
  };
  const FtgOp clear{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .rev = "p1"};
  const FtgOp end{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  const std::string kept = KeptNotice("STOP DLH1", "the server is busy");
  const Case cases[] = {
      {"a stop", {stopOf("DLH1")}, {}, {kept, kKeptStopWentNotice}},
      {"a stop replaced by a clear", {stopOf("DLH1"), clear}, {}, {kept, "FTG route @ EDDF: DLH1's clear went out"}},
      {"a stop replaced by an end taken", {stopOf("DLH1")}, {end}, {kept}},
      {"five stops",
       {stopOf("DLH1"), stopOf("BAW2"), stopOf("KLM3"), stopOf("AFR4"), stopOf("SAS5")},
       {},
       {kept, "FTG route @ EDDF: DLH1's stop, BAW2's stop, KLM3's stop and 2 more went out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    waits_ = FtgOperationWaits{};
    accept_ = false;
    status_ = 429;
    retryAfter_ = 5;
    for (const FtgOp& op : c.kept) {
      Queue(op);
      Run();
    }
    accept_ = true;
    retryAfter_ = 0;
    for (const FtgOp& op : c.taken) {
      Queue(op);
      Run();
    }
    AdvanceClockForTest(6 * kNanosecondsPerSecond);
    Run();
    EXPECT_TRUE(waits_.kept.empty());
    EXPECT_EQ(Locked([] { return ftgNotice; }), c.told);
  }
  // A kept stop replaced by a clear is no longer shown stopped meanwhile.
  Reset();
  waits_ = FtgOperationWaits{};
  accept_ = false;
  Queue(stopOf("DLH1"));
  Run();
  Queue(clear);
  Run();
  ASSERT_EQ(waits_.kept.size(), 1u);
  EXPECT_EQ(Locked([] { return ShownAs(); }), "down");
}

// A stop, clear or end kept for a flight gives way to the controller's newer
// word on it as that is posted, whatever its answer: it never goes after
// it. When the newer one then fails for good the flight is to be shown as
// the service has it; one the service took shows itself.
TEST_F(FtgOutboxPhase, AKeptOperationGivesWayToANewerOneOfItsFlightWhateverItsAnswer) {
  FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  FtgOp end{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  FtgOp go = Route(1);
  go.resume = true;
  FtgOp clear = Route();
  clear.edges.clear();
  struct Case {
    const char* name;
    FtgOp kept;
    FtgOp newer;
    bool taken;
    int status;  // of the newer one's answer (200 not taken: cut short)
    bool wentOut;
    bool shownAsServed;
  };
  const Case cases[] = {
      {"a GO taken", stop, go, true, 200, true, false},
      {"a GO cut short", stop, go, false, 200, true, true},
      {"a GO without an answer", stop, go, false, 0, true, true},
      {"a GO refused", stop, go, false, 500, true, true},
      {"a new route never sent", stop, Route(2), false, 0, false, true},
      {"a clear taken", stop, clear, true, 200, true, false},
      {"a clear refused otherwise", stop, clear, false, 500, true, false},
      {"an end taken", stop, end, true, 200, true, false},
      {"a request after a kept end, refused", end, {.kind = "request", .icao = "EDDF", .callsign = "DLH1"}, false,
       500, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    status_ = 500;
    reply_ = "";
    wentOut_ = true;
    Queue(c.kept);
    Run();
    ASSERT_EQ(waits_.kept.size(), 1u);
    // The newer word, before the kept one is due.
    accept_ = c.taken;
    status_ = c.status;
    wentOut_ = c.wentOut;
    Queue(c.newer);
    Run();
    ASSERT_EQ(posted_.size(), 2u);
    Locked([&] {
      EXPECT_EQ(ftgFlightsAsServed.count("EDDF|DLH1") > 0, c.shownAsServed);
      if (c.shownAsServed) EXPECT_EQ(ShownAs(), "") << "shown as the service has it";
      return 0;
    });
    // Long past the kept one's time: it never goes.
    accept_ = true;
    AdvanceClockForTest(31 * kNanosecondsPerSecond);
    FreshStatus();
    Run();
    for (std::size_t i = 2; i < posted_.size(); ++i) {
      EXPECT_EQ(posted_[i].body, posted_[1].body) << "only the newer one may go again";
    }
  }

  // A newer word held back is not posted: the kept stop goes at its time.
  StartOver();
  Queue(stop);
  Run();
  Locked([] { return lightStatusStamps.clear(), 0; });
  Queue(go);
  Run();
  EXPECT_EQ(posted_.size(), 1u) << "the GO waits for the light status";
  ASSERT_EQ(waits_.kept.size(), 1u);
  accept_ = true;
  AdvanceClockForTest(3 * kNanosecondsPerSecond);
  Run();
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].body.value("stop", ""), "stop");
}

// A stop, clear or end refused for good after it replaced a stop, clear or
// end kept for its flight did not happen: what the kept one asked is still
// wanted, so it is kept again, shown, sent at its time, and the controller
// is told with the refusal. A GO refused for good gives nothing back: the
// controller no longer wanted the stop.
TEST_F(FtgOutboxPhase, AReplacementRefusedForGoodGivesTheKeptOneItReplacedItsPlaceBack) {
  const FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  const FtgOp clear{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .rev = "p1"};
  const FtgOp end{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  FtgOp go = Route(1);
  go.resume = true;
  struct Case {
    const char* name;
    FtgOp kept;
    FtgOp newer;
    int status;
    const char* told;  // "" nothing given back
    const char* shown;
  };
  const Case cases[] = {
      {"a clear after a kept stop", stop, clear, 409,
       "FTG CLEAR DLH1 @ EDDF: refused by the service (HTTP 409: no session) - DLH1's stop is kept and sent again "
       "until the service takes it",
       "stop"},
      {"an end after a kept stop", stop, end, 400,
       "FTG END DLH1 @ EDDF: refused by the service (HTTP 400: no session) - DLH1's stop is kept and sent again "
       "until the service takes it",
       "stop"},
      {"a stop after a kept clear", clear, stop, 422,
       "FTG STOP DLH1 @ EDDF: refused by the service (HTTP 422: no session) - DLH1's clear is kept and sent again "
       "until the service takes it",
       "down"},
      {"a GO after a kept stop", stop, go, 409, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    status_ = 503;
    reply_ = "";
    Queue(c.kept);
    Run();
    ASSERT_EQ(waits_.kept.size(), 1u);
    Locked([] { return ftgNotice.clear(), 0; });
    status_ = c.status;
    reply_ = R"({"error":"no session"})";
    Queue(c.newer);
    Run();
    ASSERT_EQ(posted_.size(), 2u);
    const bool givenBack = *c.told != '\0';
    Locked([&] {
      if (givenBack) EXPECT_EQ(ftgNotice, std::vector<std::string>{c.told});
      EXPECT_EQ(ShownAs(), c.shown);
      EXPECT_EQ(ftgFlightsAsServed.count("EDDF|DLH1") > 0, !givenBack);
      return 0;
    });
    ASSERT_EQ(waits_.kept.size(), givenBack ? 1u : 0u);
    accept_ = true;
    AdvanceClockForTest(11 * kNanosecondsPerSecond);
    FreshStatus();
    Run();
    ASSERT_EQ(posted_.size(), givenBack ? 3u : 2u);
    if (givenBack) EXPECT_EQ(posted_[2].body, posted_[0].body) << "the kept one goes again";
  }
}

// The kept stop due in the pass that posts a newer word on its flight does
// not go before it, and is not shown again meanwhile: a state read while
// the clear is on its way shows the flight cleared, not stopped.
TEST_F(FtgOutboxPhase, AKeptStopIsNeitherSentNorShownBeforeANewerWordQueuedForItsFlight) {
  accept_ = false;
  status_ = 500;
  reply_ = "";
  Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
  Run();
  ASSERT_EQ(waits_.kept.size(), 1u);
  // As the CLEAR does on the host: shown cleared, queued.
  Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .rev = "p1"});
  bool stoppedDuringPost = true;
  duringPost_ = [&](const FtgOpRequest&) {
    stoppedDuringPost = Locked([] {
      FtgServerState read;
      read.active = {"DLH1"};
      read.sessions["DLH1"];
      read.routes["DLH1"] = {4, 5, 6};
      ApplyFtgState("EDDF", read, NowSeconds());
      return ftgStateByAirport.at("EDDF").sessions.at("DLH1").stop == "stop";
    });
  };
  AdvanceClockForTest(3 * kNanosecondsPerSecond);  // the kept stop is due
  Run();
  ASSERT_EQ(posted_.size(), 2u) << "the clear only";
  EXPECT_TRUE(posted_[1].body["edges"].empty());
  EXPECT_FALSE(posted_[1].body.contains("stop"));
  EXPECT_FALSE(stoppedDuringPost);
}

// After a failure the service did not ask to wait for, every kept operation
// goes again on its own back-off, also when the one before it failed again
// in the same pass; a 429 or 503 with Retry-After keeps the others of its
// path waiting with it.
TEST_F(FtgOutboxPhase, KeptOperationsWaitTogetherOnlyWhenTheServiceAskedToWait) {
  struct Case {
    const char* name;
    int status;
    int retryAfter;
    std::size_t triedAgain;  // of the 20 kept stops, at their next time
  };
  const Case cases[] = {
      {"500", 500, 0, 20},
      {"503 without Retry-After", 503, 0, 20},
      // Each try of a silent service takes a whole time-out: the others of
      // its path wait with the first rather than each wait for their own.
      {"no answer", 0, 0, 1},
      {"429 with Retry-After", 429, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    status_ = c.status;
    retryAfter_ = c.retryAfter;
    reply_ = "";
    for (int i = 0; i < 20; ++i) {
      Queue({.kind = "route", .icao = "EDDF", .callsign = "F" + std::to_string(i), .flag = true});
    }
    Run();
    ASSERT_EQ(posted_.size(), 20u);
    ASSERT_EQ(waits_.kept.size(), 20u);
    AdvanceClockForTest(3 * kNanosecondsPerSecond);
    Run();
    EXPECT_EQ(posted_.size() - 20, c.triedAgain);
    EXPECT_EQ(waits_.kept.size(), 20u);
    std::set<std::string> callsigns;
    for (std::size_t i = 20; i < posted_.size(); ++i) callsigns.insert(posted_[i].body["callsign"]);
    EXPECT_EQ(callsigns.size(), c.triedAgain);
  }
}

// A kept stop goes with the token the worker has when it is due, a new one
// too; without one it waits 8 s for one, as a light command does, and is
// then dropped, no longer shown, with a word to the controller.
TEST_F(FtgOutboxPhase, AKeptStopGoesWithANewTokenAndWithoutOneIsDroppedWithAWordAfterEightSeconds) {
  struct Case {
    const char* name;
    std::vector<std::string> tokens;  // of the passes, one second apart, after the refusal
    bool sent;
  };
  const Case cases[] = {
      {"another token", {"T2"}, true},
      {"no token for a while, then one", {"", "", "", "", "", "", "T2"}, true},
      {"no token for 8 s", {"", "", "", "", "", "", "", "", "", "T2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    posted_.clear();
    waits_ = FtgOperationWaits{};
    accept_ = false;
    status_ = 429;
    retryAfter_ = 1;
    Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
    Run("T1");
    ASSERT_EQ(waits_.kept.size(), 1u);
    Locked([] { return ftgNotice.clear(), 0; });
    Run("T2");
    EXPECT_EQ(Locked([] { return ShownAs(); }), "stop") << "shown stopped while kept";
    accept_ = true;
    retryAfter_ = 0;
    for (const std::string& token : c.tokens) {
      AdvanceClockForTest(kNanosecondsPerSecond + 1000);
      Run(token);
    }
    ASSERT_EQ(posted_.size(), c.sent ? 2u : 1u);
    EXPECT_TRUE(waits_.kept.empty());
    Locked([&] {
      EXPECT_EQ(ShownAs(), c.sent ? "stop" : "") << "shown stopped only while it may still go";
      const std::vector<std::string> told = c.sent ? std::vector<std::string>{kKeptStopWentNotice}
                                                   : std::vector<std::string>{
                                                         "FTG route @ EDDF: DLH1's stop was not sent - set your "
                                                         "Varnoke token first (menu > Set token)"};
      EXPECT_EQ(ftgNotice, told);
      return 0;
    });
    EXPECT_EQ(log_.Lines("ftg route DLH1 @ EDDF -> not sent (no token)").size(), c.sent ? 0u : 1u);
  }
}

// The phase writes its lines once it let go of the state lock: a log that
// waits never holds the screens up.
TEST_F(FtgOutboxPhase, TheLinesAreWrittenWithoutTheStateLock) {
  std::vector<bool> held;
  {
    LogLockWatch watch("ftg ");
    accept_ = false;
    status_ = 429;
    retryAfter_ = 30;
    Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});  // refused, kept
    Queue(Route(2));                                                             // held for the wait
    Queue({.kind = "request", .icao = "ED/X", .callsign = "DLH1"});               // no airport code
    Run();
    for (int pass = 0; pass < 10; ++pass) {  // no token until the kept stop is dropped
      AdvanceClockForTest(kNanosecondsPerSecond);
      Run("");
    }
    held = watch.held();
  }
  const std::vector<std::string> lines = log_.Lines("ftg ");
  EXPECT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(held, std::vector<bool>(lines.size(), false));
}

// Without a readable answer the controller hears that the service may have
// the operation all the same; its next state settles it.
TEST_F(FtgOutboxPhase, AFailureWithoutAnAnswerSaysTheServiceMayStillApplyIt) {
  struct Case {
    const char* name;
    int status;
    bool wentOut;
    const char* reply;
    const char* notice;
  } cases[] = {
      {"no answer", 0, true, "", "FTG route DLH1 @ EDDF: no answer - the service may still apply it"},
      {"never sent", 0, false, "", "FTG route DLH1 @ EDDF: failed (token / connection?)"},
      {"a cut answer", 200, true, "",
       "FTG route DLH1 @ EDDF: the answer was cut short - the service may have applied it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    accept_ = false;
    status_ = c.status;
    wentOut_ = c.wentOut;
    reply_ = c.reply;
    Queue(Route(1));
    Run();
    EXPECT_EQ(Locked([] { return ftgNotice; }), std::vector<std::string>{c.notice});
  }
}

// A refusal says what failed, for which flight, and the status with the
// service's words, whatever the operation: the controller's own, the rolling
// window's, or a kept one refused for good at a later try.
TEST_F(FtgOutboxPhase, AFailureLineNamesTheOperationItsFlightAndTheStatus) {
  FtgOp go = Route(1);
  go.resume = true;
  FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  struct Case {
    const char* name;
    FtgOp op;
    int status;
    const char* reply;
    const char* notice;
  };
  const Case cases[] = {
      {"a GO in words", go, 500, R"({"error":"route sent to the pilot"})",
       "FTG GO DLH1 @ EDDF: refused by the service (HTTP 500: route sent to the pilot)"},
      {"a new route without words", Route(2), 500, "", "FTG route DLH1 @ EDDF: refused by the service (HTTP 500)"},
      {"a request", {.kind = "request", .icao = "EDDF", .callsign = "BAW2"}, 403, R"({"error":"not yours"})",
       "FTG request BAW2 @ EDDF: refused by the service (HTTP 403: not yours)"},
      {"a window", Window(0, 100), 409, R"({"error":"conflict"})",
       "FTG window DLH1 @ EDDF: refused by the service (HTTP 409: conflict)"},
      {"a handoff", {.kind = "handoff", .icao = "EDDF", .callsign = "DLH1", .target = "EDDF_GND"}, 404, "",
       "FTG handoff DLH1 @ EDDF: refused by the service (HTTP 404)"},
      {"a stop", stop, 409, R"({"error":"no session"})",
       "FTG STOP DLH1 @ EDDF: refused by the service (HTTP 409: no session)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    accept_ = false;
    status_ = c.status;
    reply_ = c.reply;
    Queue(c.op);
    Run();
    EXPECT_EQ(Locked([] { return ftgNotice; }), std::vector<std::string>{c.notice});
  }

  // A stop kept through a 503, refused for good at its next try.
  StartOver();
  status_ = 503;
  reply_ = "";
  Queue(stop);
  Run();
  ASSERT_EQ(waits_.kept.size(), 1u);
  Locked([] { return ftgNotice.clear(), 0; });
  status_ = 409;
  reply_ = R"({"error":"no session"})";
  AdvanceClockForTest(3 * kNanosecondsPerSecond);
  Run();
  EXPECT_TRUE(waits_.kept.empty());
  EXPECT_EQ(Locked([] { return ftgNotice; }),
            std::vector<std::string>{"FTG STOP DLH1 @ EDDF: refused by the service (HTTP 409: no session)"});
}

// A 2xx whose answer says "ok": false did not do it: told as a refusal,
// neither booked as taken nor kept; a stop so answered leaves the flight
// shown as the service has it.
TEST_F(FtgOutboxPhase, AnAnswerOkFalseIsARefusal) {
  const FtgOp stop{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true};
  struct Case {
    const char* name;
    FtgOp op;
    const char* reply;
    const char* notice;
  };
  const Case cases[] = {
      {"a stop in words", stop, R"({"ok":false,"error":"locked"})",
       "FTG STOP DLH1 @ EDDF: refused by the service (HTTP 200: locked)"},
      {"a stop without words", stop, R"({"ok":false})", "FTG STOP DLH1 @ EDDF: refused by the service (HTTP 200: not done)"},
      {"a route", Route(3), R"({"ok":false,"error":"locked"})",
       "FTG route DLH1 @ EDDF: refused by the service (HTTP 200: locked)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    accept_ = true;
    reply_ = c.reply;
    const std::size_t logged = log_.Lines("ftg route DLH1 @ EDDF -> ").size();
    Queue(c.op);
    Run();
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_TRUE(waits_.kept.empty()) << "not sent again";
    Locked([&] {
      EXPECT_EQ(ftgNotice, std::vector<std::string>{c.notice});
      EXPECT_TRUE(ftgRoutesAccepted.empty());
      EXPECT_EQ(ShownAs(), "");
      if (c.op.flag) {
        EXPECT_EQ(ftgFlightsAsServed.count("EDDF|DLH1"), 1u) << "shown again as the service has it";
      } else {
        EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.at("DLH1"), (Edges{4, 5, 6})) << "not shown lit";
      }
      return 0;
    });
    EXPECT_EQ(log_.Lines("ftg route DLH1 @ EDDF -> ").size(), logged + 1);
    EXPECT_TRUE(log_.Lines("ftg route DLH1 @ EDDF -> ok").empty());
  }
  EXPECT_TRUE(ReadFtgOpAnswer(R"({"ok":false})").notDone);
  for (const char* reply : {R"({"ok":true})", R"({"ok":"false"})", R"({})", "", "[false]"}) {
    EXPECT_FALSE(ReadFtgOpAnswer(reply).notDone) << reply;
  }
}

TEST_F(FtgOutboxPhase, ARouteRefusedForAnotherNetworkRevisionDropsTheNetwork) {
  accept_ = false;
  reply_ = R"({"error":"route: rev mismatch, the map is at p2"})";
  Queue(Route(6));
  Run();
  Locked([] {
    EXPECT_EQ(taxiNetworks.count("EDDF"), 0u) << "read again by the next pass";
    EXPECT_EQ(ftgNotice, std::vector<std::string>{
                             "FTG route DLH1 @ EDDF: refused by the service (HTTP 500: route: rev mismatch, the map "
                             "is at p2)"});
    EXPECT_EQ(ftgRoutesFailed, (std::vector<FtgRouteResult>{{"EDDF|DLH1", 6}}));
    EXPECT_EQ(ftgStateByAirport.at("EDDF").routes.at("DLH1"), (Edges{4, 5, 6}));
    return 0;
  });
  EXPECT_TRUE(ftgPreviewInvalidated.load());
}

TEST_F(FtgOutboxPhase, TheChatHearsOfAnOperationOnlyOnceItWent) {
  FtgOp request{.kind = "request", .icao = "EDDF", .callsign = "DLH1", .sentReply = "FTG request for DLH1 @ EDDF sent."};
  Queue(request);
  Run();
  EXPECT_EQ(Locked([] { return ftgChatReplies; }), std::vector<std::string>{"FTG request for DLH1 @ EDDF sent."});
  EXPECT_EQ(posted_.at(0).body["atc"], "EDDF_TWR");

  Locked([] {
    ftgChatReplies.clear();
    return 0;
  });
  accept_ = false;
  reply_ = R"({"error":"DLH1 is not connected"})";
  Queue(request);
  Run();
  Locked([] {
    EXPECT_TRUE(ftgChatReplies.empty());
    EXPECT_EQ(ftgNotice,
              std::vector<std::string>{"FTG request DLH1 @ EDDF: refused by the service (HTTP 500: DLH1 is not "
                                       "connected)"});
    return 0;
  });
  EXPECT_EQ(log_.Lines("ftg request").back(), R"(ftg request DLH1 @ EDDF -> err ({"error":"DLH1 is not connected"}))");
}

TEST_F(FtgOutboxPhase, AnUnknownKindIsDroppedWithoutARequest) {
  Queue({.kind = "bogus", .icao = "EDDF", .callsign = "DLH1"});
  Run();
  EXPECT_TRUE(posted_.empty());
  Locked([] {
    EXPECT_TRUE(ftgOutbox.empty());
    EXPECT_TRUE(ftgNotice.empty());
    return 0;
  });
}

// A stop the service took stays shown until a state read since decides,
// and until a newer word the service takes shows itself instead; a newer
// word that fails leaves the stop shown.
TEST_F(FtgOutboxPhase, AStopStaysShownUntilANewerWordTakesItsPlace) {
  struct Case {
    const char* name;
    FtgOp op;
    bool accepted;
    const char* shown;
  };
  FtgOp stop = Route();
  stop.flag = true;
  FtgOp clear = Route();
  clear.edges.clear();
  const Case cases[] = {
      {"a stop taken again", stop, true, "stop"},
      {"a stop refused for good", stop, false, "stop"},
      {"GO taken", Route(), true, "route"},
      {"a clear taken", clear, true, "down"},
      {"an end taken", {.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"}, true, "down"},
      {"GO refused", Route(), false, "stop"},
      {"a window taken", Window(0, 100), true, "stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    accept_ = true;
    Queue(stop);
    Run();
    ASSERT_EQ(Locked([] { return ShownAs(); }), "stop");
    accept_ = c.accepted;
    status_ = 409;
    Queue(c.op);
    Run();
    EXPECT_EQ(Locked([] { return ShownAs(); }), c.shown);
  }
  // A stop queued after a GO in the same batch: the GO is not sent, the
  // stop shows.
  Reset();
  posted_.clear();
  accept_ = true;
  Queue(Route());
  Queue(stop);
  Run();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].body.value("stop", ""), "stop");
  EXPECT_EQ(Locked([] { return ShownAs(); }), "stop");
}

// A clear or end kept while a stop taken before is not yet in the service's
// state: the flight shows what was asked last, no route and no stop, at
// every state read while it waits, not the older stop.
TEST_F(FtgOutboxPhase, AClearOrEndKeptShowsTheFlightClearedNotStopped) {
  const FtgOp clear{.kind = "route", .icao = "EDDF", .callsign = "DLH1", .rev = "p1"};
  const FtgOp end{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  for (const FtgOp& op : {clear, end}) {
    SCOPED_TRACE(op.kind);
    Reset();
    waits_ = FtgOperationWaits{};
    accept_ = true;
    Queue({.kind = "route", .icao = "EDDF", .callsign = "DLH1", .flag = true});
    Run();  // the stop taken
    Locked([] {
      FtgSession& session = ftgStateByAirport.at("EDDF").sessions["DLH1"];
      session.stop = "";                   // as the clear or end left it here
      ftgStateByAirport.at("EDDF").routes.erase("DLH1");
      return 0;
    });
    accept_ = false;
    status_ = 429;
    retryAfter_ = 5;
    Queue(op);
    Run();
    ASSERT_EQ(waits_.kept.size(), 1u);
    Locked([] {
      // The service still has the route running: it had neither yet.
      FtgServerState read;
      read.active = {"DLH1"};
      read.sessions["DLH1"].stop = "";
      read.routes["DLH1"] = {4, 5, 6};
      ApplyFtgState("EDDF", read, NowSeconds());
      const FtgServerState& shown = ftgStateByAirport.at("EDDF");
      EXPECT_EQ(shown.routes.count("DLH1"), 0u);
      EXPECT_EQ(shown.sessions.at("DLH1").stop, "");
      return 0;
    });
  }
}

// The poll thread can install a state the service made before it had the
// cancel while the worker is still posting it: that state must not show the
// route again. Once the batch is done with, whatever its answers, nothing of
// it hides a later state.
TEST_F(FtgOutboxPhase, AStateReadWhileACancelOrClearIsOnItsWayLeavesTheRouteHidden) {
  struct Case {
    const char* name;
    std::vector<FtgOp> batch;
    bool accepted;
    std::vector<bool> hiddenDuring;  // at each post, in a state read then
  };
  const FtgOp cancel{.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"};
  FtgOp clear = Route();
  clear.edges.clear();
  const Case cases[] = {
      {"a cancel taken", {cancel}, true, {true}},
      {"a clear taken", {clear}, true, {true}},
      {"a cancel refused for good", {cancel}, false, {true}},
      {"a new route", {Route()}, true, {false}},
      // The route is not sent: the cancel after it is the newer word.
      {"a cancel queued behind a route", {Route(), cancel}, true, {true}},
  };
  const auto readWithTheRoute = [] {
    FtgServerState read;
    read.active = {"DLH1"};
    read.sessions["DLH1"].stop = "";
    read.routes["DLH1"] = {4, 5, 6};
    ApplyFtgState("EDDF", read, NowSeconds());
    return ftgStateByAirport.at("EDDF").routes.count("DLH1") == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    accept_ = c.accepted;
    status_ = 409;
    for (const FtgOp& op : c.batch) Queue(op);
    std::vector<bool> hidden;
    duringPost_ = [&](const FtgOpRequest&) { hidden.push_back(Locked(readWithTheRoute)); };
    Run();
    EXPECT_EQ(hidden, c.hiddenDuring);
    EXPECT_FALSE(Locked(readWithTheRoute)) << "a state read since shows the route";
    EXPECT_EQ(Locked([] { return ftgWords.count("EDDF|DLH1"); }), 0u);
  }

  // A post that throws ends the batch; its cancels are no longer on their way.
  Reset();
  Queue(cancel);
  Queue(clear);
  duringPost_ = [](const FtgOpRequest&) { throw std::runtime_error("no connection"); };
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(Locked([] { return ftgWords.count("EDDF|DLH1"); }), 0u);
  EXPECT_FALSE(Locked(readWithTheRoute));
}

TEST_F(FtgOutboxPhase, AcceptedCancelsForgetTheFlightsWindowsAndRunwayData) {
  Locked([] {
    ftgWindowTables.windowAcked["EDDF|DLH1"] = {};
    ftgWindowTables.windowRetryAt["EDDF|DLH1"] = {};
    ftgRouteRunwayRevisions["EDDF|DLH1"] = 7;
    return 0;
  });
  Queue({.kind = "cancel", .icao = "EDDF", .callsign = "DLH1"});
  Run();
  Locked([] {
    EXPECT_TRUE(ftgWindowTables.windowAcked.empty());
    EXPECT_TRUE(ftgWindowTables.windowRetryAt.empty());
    EXPECT_TRUE(ftgRouteRunwayRevisions.empty());
    return 0;
  });
}

}  // namespace

namespace {

// What the service took under the old token goes with it; the controller's
// words stay: a state read for the new token decides those the service
// took, and a stop still kept goes with the new token.
TEST(FtgTokenChange, WhatTheServiceTookUnderTheOldTokenIsForgotten) {
  ResetSharedState();
  Locked([] {
    ftgWindowTables.windowAcked["EDDF|DLH1"] = {};
    ftgWindowTables.windowRetryAt["EDDF|DLH1"] = {};
    ftgRouteNotesIn["EDDF|DLH1"] = kFtgHeldForLightStatus;
    ftgRouteRunwayRevisions["EDDF|DLH1"] = 7;
    QueueFtgOp({.kind = "route", .icao = "EDDF", .callsign = "BAW2", .flag = true});
    return 0;
  });
  AirportReads reads;
  PassSnapshot pass;
  std::int64_t ownClaimsAt = 0;
  pass.token = "T1";
  ResetOnTokenChange(pass, reads, ownClaimsAt);
  Locked([] {
    EXPECT_TRUE(ftgWindowTables.windowAcked.empty());
    EXPECT_TRUE(ftgWindowTables.windowRetryAt.empty());
    EXPECT_TRUE(ftgRouteNotesIn.empty());
    EXPECT_TRUE(ftgRouteRunwayRevisions.empty());
    EXPECT_EQ(ftgWords.count("EDDF|BAW2"), 1u) << "the stop on its way stays shown";
    // The same token again forgets nothing.
    ftgRouteNotesIn["EDDF|DLH1"] = kFtgHeldForLightStatus;
    return 0;
  });
  ResetOnTokenChange(pass, reads, ownClaimsAt);
  EXPECT_EQ(Locked([] { return ftgRouteNotesIn.size(); }), 1u);
  ResetSharedState();
}

}  // namespace
