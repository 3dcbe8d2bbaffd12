// The worker's taxi-network and standard-route reads with the service
// replaced: which airports are read and when, the retry rules, what is
// installed and what the log says.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "support/log_lock_watch.h"
#include "platform/sys/clock.h"
#include "service/ftg_fetch_steps.h"
#include "state/ftg_state.h"
#include "state/ftg_state_apply.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"
#include "util/log.h"

namespace {

constexpr const char* kNetworkBody = R"({"available": true, "pubRev": "p1", "geom": "revadirid", "geomRev": "g1",
  "nodes": {"A": [50.0, 8.0], "B": [50.001, 8.0]},
  "edges": [{"id": 1, "a": "A", "b": "B"}, {"id": 2, "a": "A", "b": "nowhere"}]})";

// A service answering each path from a table: status, body, Retry-After.
struct FakeService {
  struct Answer {
    int status = 200;
    std::string body;
    int retryAfter = 0;
  };
  std::map<std::string, Answer> answers;
  std::vector<std::string> asked;
  std::vector<std::string> tokens;

  FtgGet Function() {
    return [this](const std::string& path, const std::string& token, std::string& body, int& status, int& retryAfter) {
      asked.push_back(path);
      tokens.push_back(token);
      const auto it = answers.find(path);
      const Answer answer = it == answers.end() ? Answer{404, "", 0} : it->second;
      status = answer.status;
      body = answer.body;
      retryAfter = answer.retryAfter;
      return status == 200;
    };
  }
};

class FtgFetchSteps : public ::testing::Test {
 protected:
  FtgFetchSteps() {
    ResetSharedState();
    Locked([] {
      activeAirports = {"EDDF"};
      ftgRequestedKeys = {"EDDF", "EDDM"};  // EDDM is wanted but not active
      return 0;
    });
  }
  ~FtgFetchSteps() override { ResetSharedState(); }

  void ReadNetworks() { RunTaxiNetworkStep(reads_, service_.Function()); }
  void ReadStandardRoutes(const std::string& token = "T1") {
    RunStandardRoutesStep(reads_, token, Locked([] { return tokenAuth.tokenGeneration; }), service_.Function());
  }
  static void Advance(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  static constexpr const char* kNetPath = "/api/ftg/EDDF/net?platform=revadirid";
  FakeService service_;
  // No jitter, so the waits are exact.
  FtgNetworkReads reads_{RetryScheduler([] { return 0.0; }), RetryScheduler([] { return 0.0; })};
  ProductLogScope log_;
};

TEST_F(FtgFetchSteps, AWantedActiveAirportsNetworkIsReadOnceWithoutTheToken) {
  service_.answers[kNetPath] = {200, kNetworkBody};
  ReadNetworks();
  EXPECT_EQ(service_.asked, std::vector<std::string>{kNetPath}) << "EDDM is not active";
  EXPECT_EQ(service_.tokens, std::vector<std::string>{""});
  Locked([] {
    const TaxiNetwork& network = taxiNetworks.at("EDDF");
    EXPECT_EQ(network.pubRev, "p1");
    EXPECT_EQ(network.edges.size(), 1u);
    return 0;
  });
  EXPECT_EQ(log_.Lines("ftg net"), (std::vector<std::string>{
                                       "ftg net EDDF: left out 1 edge(s) naming a node the network lacks",
                                       "ftg net EDDF: 1 edges, rev p1, RevaDirid frame g1"}));
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 1u) << "an available network stays until something removes it";
  Locked([] { return taxiNetworks.erase("EDDF"); });
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 2u);
}

TEST_F(FtgFetchSteps, AnUnavailableOrBadNetworkIsAskedForAgainAMinuteLater) {
  service_.answers[kNetPath] = {200, R"({"available": false, "pubRev": "p1", "esStale": 1})"};
  ReadNetworks();
  EXPECT_EQ(log_.Lines("ftg net"), std::vector<std::string>{"ftg net EDDF: UNAVAILABLE (no published network)"});
  service_.answers[kNetPath] = {200, R"({"available": true, "nodes": {"A": ["x", 1]}})"};
  Advance(30);
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 1u);
  Advance(31);
  ReadNetworks();
  ASSERT_EQ(service_.asked.size(), 2u);
  EXPECT_EQ(log_.Lines("ftg net").back(), "ftg net EDDF: bad payload");
  Locked([] {
    EXPECT_FALSE(taxiNetworks.at("EDDF").available) << "an empty network stands in";
    return 0;
  });
  service_.answers[kNetPath] = {200, R"({"available": true, "pubRev": "p2", "esStale": true, "geom": "base"})"};
  Advance(61);
  ReadNetworks();
  EXPECT_EQ(log_.Lines("ftg net").back(), "ftg net EDDF: 0 edges, rev p2, RevaDirid frame STALE - baseline geometry");
}

TEST_F(FtgFetchSteps, FailuresBackOffAndSayWhy) {
  // 404: 10, 20, 40 s.
  const double waits[] = {10, 20, 40};
  for (const double wait : waits) {
    ReadNetworks();
    Advance(wait - 1);
    ReadNetworks();  // not yet
    Advance(1);
  }
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 4u);
  const std::vector<std::string> lines = log_.Lines("ftg net");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ftg net EDDF: HTTP 404, next try in 10.0 s");
  EXPECT_EQ(lines[1], "ftg net EDDF: HTTP 404, next try in 20.0 s");
  EXPECT_EQ(lines[2], "ftg net EDDF: HTTP 404, next try in 40.0 s");

  Locked([] { return activeAirports = {"LZIB"}, 0; });
  Locked([] { return ftgRequestedKeys = {"LZIB"}, 0; });
  service_.answers["/api/ftg/LZIB/net?platform=revadirid"] = {503, "", 120};
  ReadNetworks();
  EXPECT_EQ(log_.Lines("ftg net LZIB"), std::vector<std::string>{"ftg net LZIB: HTTP 503 (Retry-After 120 s), next try in 120.0 s"});
  service_.answers["/api/ftg/LZIB/net?platform=revadirid"] = {200, ""};
  Advance(120);
  RunTaxiNetworkStep(reads_, [](const std::string&, const std::string&, std::string&, int& status, int& retryAfter) {
    status = 200;  // a 2xx whose body was cut off
    retryAfter = 0;
    return false;
  });
  EXPECT_EQ(log_.Lines("ftg net LZIB").back(), "ftg net LZIB: body cut short, next try in 4.0 s");
}

// While the FTG state names a revision the service's network has not
// reached, every state drops the network read (here after each pass): it is
// read again after a growing wait, not at every pass; a newer state revision
// may cut the wait short once; the network of the named revision ends it.
TEST_F(FtgFetchSteps, ANetworkOfAnotherRevisionThanTheStatesIsReadAgainAfterAGrowingWait) {
  const auto applyState = [](const std::string& revision) {
    Locked([&] {
      FtgServerState state;
      state.rev = revision;
      ApplyFtgState("EDDF", state, NowSeconds());
      return 0;
    });
  };
  applyState("p2");
  service_.answers[kNetPath] = {200, kNetworkBody};  // still "p1"
  // Passes every 0.6 s for 45 s, a state after each: reads at 0, 2, 6, 14
  // and 30 s.
  for (int pass = 0; pass < 75; ++pass) {
    ReadNetworks();
    applyState("p2");
    Advance(0.6);
  }
  EXPECT_EQ(service_.asked.size(), 5u);
  const std::vector<std::string> lines = log_.Lines("ftg net EDDF: 1 edges");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ftg net EDDF: 1 edges, rev p1, RevaDirid frame g1 - the FTG state names p2, read again in 2.0 s");
  EXPECT_EQ(lines[4], "ftg net EDDF: 1 edges, rev p1, RevaDirid frame g1 - the FTG state names p2, read again in 32.0 s");

  // A state of yet another revision: one read without waiting.
  applyState("p3");
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 6u);
  applyState("p3");
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 6u) << "once per back-off";

  // The service catches up: the network stays, and nothing is read again.
  std::string caughtUp = kNetworkBody;
  caughtUp.replace(caughtUp.find("\"p1\""), 4, "\"p3\"");
  service_.answers[kNetPath] = {200, caughtUp};
  Advance(60);
  ReadNetworks();
  applyState("p3");
  Advance(60);
  ReadNetworks();
  EXPECT_EQ(service_.asked.size(), 7u);
  EXPECT_EQ(log_.Lines("ftg net EDDF: 1 edges").back(), "ftg net EDDF: 1 edges, rev p3, RevaDirid frame g1");
  EXPECT_TRUE(Locked([] { return taxiNetworks.count("EDDF") > 0; }));
}

// States come less often than the passes, so the network read stays in for
// a pass or two before the next state drops it: the wait still grows from
// read to read. It starts again only for another network of the service.
TEST_F(FtgFetchSteps, TheWaitForANetworkBehindTheStateGrowsWhileItIsInAndStartsAgainForAnotherNetwork) {
  const auto applyState = [](const std::string& revision) {
    Locked([&] {
      FtgServerState state;
      state.rev = revision;
      ApplyFtgState("EDDF", state, NowSeconds());
      return 0;
    });
  };
  const auto network = [](const std::string& revision) {
    std::string body = kNetworkBody;
    return body.replace(body.find("\"p1\""), 4, "\"" + revision + "\"");
  };
  applyState("p2");
  service_.answers[kNetPath] = {200, network("p1")};
  // Passes every 0.6 s for 45 s, a state after every third: reads at 0, 2,
  // 6, 14 and 30 s (each as soon as a state dropped the network after its
  // wait).
  for (int pass = 0; pass < 75; ++pass) {
    ReadNetworks();
    if (pass % 3 == 2) applyState("p2");
    Advance(0.6);
  }
  std::vector<std::string> lines = log_.Lines("ftg net EDDF: 1 edges");
  ASSERT_EQ(lines.size(), 5u) << "read " << service_.asked.size() << " times";
  EXPECT_EQ(lines[1], "ftg net EDDF: 1 edges, rev p1, RevaDirid frame g1 - the FTG state names p2, read again in 4.0 s");
  EXPECT_EQ(lines[4], "ftg net EDDF: 1 edges, rev p1, RevaDirid frame g1 - the FTG state names p2, read again in 32.0 s");

  // The service publishes another network, still behind: its wait starts
  // at the first step.
  service_.answers[kNetPath] = {200, network("p1b")};
  Advance(40);
  for (int pass = 0; pass < 9; ++pass) {
    ReadNetworks();
    if (pass % 3 == 2) applyState("p2");
    Advance(0.6);
  }
  lines = log_.Lines("ftg net EDDF: 1 edges, rev p1b");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ftg net EDDF: 1 edges, rev p1b, RevaDirid frame g1 - the FTG state names p2, read again in 2.0 s");
  EXPECT_EQ(lines[1], "ftg net EDDF: 1 edges, rev p1b, RevaDirid frame g1 - the FTG state names p2, read again in 4.0 s");
}

// The reads log what they did once they let go of the state lock: a log
// that waits never holds the screens up.
TEST_F(FtgFetchSteps, TheLinesAreWrittenWithoutTheStateLock) {
  LogLockWatch watch("ftg ");
  service_.answers[kNetPath] = {503, "", 0};
  ReadNetworks();  // a failure
  Advance(3);
  service_.answers[kNetPath] = {200, kNetworkBody};
  ReadNetworks();  // a network with an edge left out
  service_.answers["/api/ftg/EDDF/std"] = {200, R"({"pubRev": "p1", "routes": [
      {"id": 1, "health": "ok", "nodes": ["A", "B"]}, {"id": 2, "health": 5}]})"};
  ReadStandardRoutes();  // routes with a malformed one
  service_.answers["/api/ftg/EDDF/std"] = {500, ""};
  Advance(121);
  ReadStandardRoutes();  // a failed refresh that keeps them
  EXPECT_EQ(log_.Lines("ftg ").size(), 6u);
  EXPECT_EQ(watch.held(), std::vector<bool>(6, false));
}

TEST_F(FtgFetchSteps, StandardRoutesAreReadForPublishedNetworksThroughTheTokenGate) {
  Locked([] {
    TaxiNetwork network;
    network.available = true;
    network.pubRev = "p1";
    taxiNetworks["EDDF"] = network;
    network.available = false;
    taxiNetworks["EDDM"] = network;
    return 0;
  });
  service_.answers["/api/ftg/EDDF/std"] = {200, R"({"pubRev": "p1", "routes": [
      {"id": 1, "health": "ok", "nodes": ["A", "B"]}, {"id": 2, "health": "stale", "name": "ARR", "why": "moved"}]})"};
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked, std::vector<std::string>{"/api/ftg/EDDF/std"});
  EXPECT_EQ(service_.tokens, std::vector<std::string>{"T1"});
  EXPECT_EQ(log_.Lines("ftg std"),
            std::vector<std::string>{"ftg std EDDF: 1 usable of 2 (1 dropped), pubRev p1 vs net p1 [ARR: moved]"});
  Locked([] {
    const FtgStandardRouteSet& set = ftgStdRouteSets.at("EDDF");
    EXPECT_TRUE(set.fetched);
    EXPECT_EQ(set.routes.size(), 1u);
    return 0;
  });

  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 1u) << "read again after 120 s or a new revision";
  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 2u);
}

// A list of another revision than the network's (the service has not caught
// up with its own network) is asked for again after a growing wait, not at
// every pass; a network published anew is read at once; the matching list
// ends the back-off.
TEST_F(FtgFetchSteps, AStandardRouteListOfAnotherRevisionIsReadAgainAfterAGrowingWait) {
  Locked([] {
    TaxiNetwork network;
    network.available = true;
    network.pubRev = "p1";
    taxiNetworks["EDDF"] = network;
    return 0;
  });
  const char* kStd = "/api/ftg/EDDF/std";
  service_.answers[kStd] = {200, R"({"pubRev": "p0", "routes": []})"};
  // Passes every 0.6 s for 45 s: reads at 0, 2, 6, 14 and 30 s.
  for (int pass = 0; pass < 75; ++pass) {
    ReadStandardRoutes();
    Advance(0.6);
  }
  EXPECT_EQ(service_.asked.size(), 5u);
  EXPECT_EQ(log_.Lines("ftg std"),
            (std::vector<std::string>{
                "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p0 vs net p1 - read again in 2.0 s",
                "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p0 vs net p1 - read again in 4.0 s",
                "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p0 vs net p1 - read again in 8.0 s",
                "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p0 vs net p1 - read again in 16.0 s",
                "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p0 vs net p1 - read again in 32.0 s"}));

  // The network is published anew: its list is read without waiting.
  Locked([] { return taxiNetworks["EDDF"].pubRev = "p2", 0; });
  service_.answers[kStd] = {200, R"({"pubRev": "p2", "routes": [{"id": 1, "health": "ok", "nodes": ["A", "B"]}]})"};
  ReadStandardRoutes();
  ASSERT_EQ(service_.asked.size(), 6u);
  EXPECT_EQ(log_.Lines("ftg std").back(), "ftg std EDDF: 1 usable of 1 (0 dropped), pubRev p2 vs net p2");
  // Caught up: the next read comes with the list's age (120 s), not before.
  Advance(119.5);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 6u);
  Advance(1);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 7u);
}

// A failed read waits for the list's age, or for as long as the service asks
// when that is longer.
TEST_F(FtgFetchSteps, AStandardRouteReadAnsweredWithRetryAfterWaitsItOut) {
  Locked([] {
    TaxiNetwork network;
    network.available = true;
    network.pubRev = "p1";
    taxiNetworks["EDDF"] = network;
    return 0;
  });
  service_.answers["/api/ftg/EDDF/std"] = {429, "", 300};
  ReadStandardRoutes();
  ASSERT_EQ(service_.asked.size(), 1u);
  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 1u) << "asked again within the service's 300 s";
  Advance(180);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 2u);
  // A failure without Retry-After: the list's age alone.
  service_.answers["/api/ftg/EDDF/std"] = {500, ""};
  Advance(300);
  ReadStandardRoutes();
  ASSERT_EQ(service_.asked.size(), 3u);
  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 4u);
}

TEST_F(FtgFetchSteps, AFailedStandardRoutesReadLeavesANote) {
  Locked([] {
    TaxiNetwork network;
    network.available = true;
    network.pubRev = "p1";
    taxiNetworks["EDDF"] = network;
    return 0;
  });
  ReadStandardRoutes("");
  EXPECT_TRUE(service_.asked.empty()) << "no token, no request";
  EXPECT_EQ(Locked([] { return ftgStdRouteSets.at("EDDF").message; }), "No Varnoke token - set one from the Varnoke menu");

  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(Locked([] { return ftgStdRouteSets.at("EDDF").message; }), "The server has no standard routes for EDDF");
  EXPECT_FALSE(Locked([] { return ftgStdRouteSets.at("EDDF").fetched; }));

  service_.answers["/api/ftg/EDDF/std"] = {401, R"({"code":"AUTH_INVALID"})"};
  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(Locked([] { return ftgStdRouteSets.at("EDDF").message; }),
            "The server rejected your Varnoke token - use Change token in the Varnoke menu");
  EXPECT_EQ(log_.Lines("ftg std").back(),
            "ftg std EDDF: 0 usable of 0 (0 dropped), pubRev p1 vs net p1 [The server rejected your Varnoke token - "
            "use Change token in the Varnoke menu]");
}

}  // namespace

// A refresh that fails keeps the routes read before for the same revision
// (a passing 500 must not empty the menu); a refused token does not.
TEST_F(FtgFetchSteps, AFailedRefreshKeepsTheRoutesReadBeforeButARefusedTokenDoesNot) {
  Locked([] {
    TaxiNetwork network;
    network.available = true;
    network.pubRev = "p1";
    taxiNetworks["EDDF"] = network;
    return 0;
  });
  const char* kStd = "/api/ftg/EDDF/std";
  service_.answers[kStd] = {200, R"({"pubRev": "p1", "routes": [{"id": 1, "health": "ok", "nodes": ["A", "B"]}]})"};
  ReadStandardRoutes();
  service_.answers[kStd] = {500, ""};
  Advance(121);
  ReadStandardRoutes();
  ASSERT_EQ(service_.asked.size(), 2u);
  EXPECT_EQ(log_.Lines("ftg std").back(), "ftg std EDDF: read failed - the 1 route(s) read before stay");
  Locked([] {
    const FtgStandardRouteSet& set = ftgStdRouteSets.at("EDDF");
    EXPECT_TRUE(set.fetched);
    EXPECT_EQ(set.routes.size(), 1u);
    EXPECT_EQ(set.message, "");
    return 0;
  });
  Advance(121);
  ReadStandardRoutes();
  EXPECT_EQ(service_.asked.size(), 3u) << "the kept routes are still read again";

  service_.answers[kStd] = {401, R"({"code":"AUTH_INVALID"})"};
  Advance(121);
  ReadStandardRoutes();
  Locked([] {
    EXPECT_TRUE(ftgStdRouteSets.at("EDDF").routes.empty());
    EXPECT_FALSE(ftgStdRouteSets.at("EDDF").fetched);
    return 0;
  });
}
