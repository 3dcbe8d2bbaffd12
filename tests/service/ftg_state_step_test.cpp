// The worker's FTG state step with the service replaced: it reads every
// second pass with airports, only the airports without a poll lane, never
// installs over a lane that took the airport during the read, and keeps the
// installed states and its cache to the active airports, also in a pass
// planned before any was active.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "platform/sys/clock.h"
#include "service/poll_thread.h"
#include "service/worker_steps.h"
#include "state/ftg_state.h"

namespace {

// A service whose answer per airport is a document with `active` = {the
// airport's callsign}; it counts the requests and sends entity tags.
struct FakeFtgService {
  std::vector<std::string> asked;  // airport per request
  std::map<std::string, std::string> sentTags;
  std::function<void(const std::string&)> duringRequest;

  FtgAirportRequest Function() {
    return [this](const std::string& airport, const std::string& ifNoneMatch, std::string& body, int& status,
                  std::string& etag, int& retryAfter) {
      retryAfter = 0;
      asked.push_back(airport);
      sentTags[airport] = ifNoneMatch;
      if (duringRequest) duringRequest(airport);
      etag = "\"" + airport + "\"";
      if (ifNoneMatch == etag) {
        status = 304;
        return false;
      }
      status = 200;
      body = R"({"requests": [], "active": ["C-)" + airport + R"("]})";
      return true;
    };
  }
};

class FtgStateStep : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    ResetSharedState();
    std::lock_guard<std::mutex> lock(stateMutex);
    pollLaneAirports.clear();
    changeCounter = before_;
  }

  static PassSnapshot Pass(const std::vector<std::string>& airports, const std::vector<std::string>& laneLess) {
    PassSnapshot pass;
    pass.airports = airports;
    pass.legacyAirports = laneLess;
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = airports;
    return pass;
  }

  static std::vector<std::string> Installed() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<std::string> airports;
    for (const auto& [airport, state] : ftgStateByAirport) {
      EXPECT_EQ(state.active, std::vector<std::string>{"C-" + airport});
      airports.push_back(airport);
    }
    std::sort(airports.begin(), airports.end());
    return airports;
  }

  const std::uint64_t before_ = changeCounter;
  FakeFtgService service_;
  FtgStateReads reads_;
};

TEST_F(FtgStateStep, ReadsTheLaneLessAirportsEverySecondPassWithTheirEntityTags) {
  const PassSnapshot pass = Pass({"EDDF", "EDDB", "EDDH"}, {"EDDF", "EDDH"});
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_TRUE(service_.asked.empty()) << "read in the first pass";
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(service_.asked, (std::vector<std::string>{"EDDF", "EDDH"}));
  EXPECT_EQ(Installed(), (std::vector<std::string>{"EDDF", "EDDH"}));

  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(service_.asked.size(), 2u);
  {
    // A 304 installs the held document again.
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport.clear();
  }
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(service_.asked.size(), 4u);
  EXPECT_EQ(service_.sentTags["EDDF"], "\"EDDF\"");
  EXPECT_EQ(Installed(), (std::vector<std::string>{"EDDF", "EDDH"}));
}

TEST_F(FtgStateStep, ABusyAnswerHoldsThatAirportBackUntilItsWaitIsOver) {
  const PassSnapshot pass = Pass({"EDDF", "EDDH"}, {"EDDF", "EDDH"});
  const FtgAirportRequest served = service_.Function();
  int busy = 1;
  const FtgAirportRequest request = [&](const std::string& airport, const std::string& ifNoneMatch, std::string& body,
                                        int& status, std::string& etag, int& retryAfter) {
    if (airport == "EDDF" && busy-- > 0) {
      service_.asked.push_back(airport);
      status = 503;
      retryAfter = 120;
      return false;
    }
    return served(airport, ifNoneMatch, body, status, etag, retryAfter);
  };
  const auto readTwice = [&] {
    RunFtgStateStep(pass, reads_, request);
    RunFtgStateStep(pass, reads_, request);
  };
  readTwice();
  EXPECT_EQ(Installed(), std::vector<std::string>{"EDDH"});
  AdvanceClockForTest(100 * kNanosecondsPerSecond);
  readTwice();
  EXPECT_EQ(service_.asked, (std::vector<std::string>{"EDDF", "EDDH", "EDDH"})) << "asked again within its wait";
  AdvanceClockForTest(30 * kNanosecondsPerSecond);
  readTwice();
  EXPECT_EQ(service_.asked.back(), "EDDH");
  EXPECT_EQ(service_.asked.size(), 5u);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"EDDF", "EDDH"}));
}

TEST_F(FtgStateStep, AnAirportALaneTookDuringTheReadIsLeftToTheLane) {
  const PassSnapshot pass = Pass({"EDDF", "EDDB"}, {"EDDF", "EDDB"});
  service_.duringRequest = [](const std::string& airport) {
    if (airport != "EDDF") return;
    std::lock_guard<std::mutex> lock(stateMutex);
    pollLaneAirports.insert("EDDF");
  };
  RunFtgStateStep(pass, reads_, service_.Function());
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(service_.asked.size(), 2u);
  EXPECT_EQ(Installed(), std::vector<std::string>{"EDDB"});
}

TEST_F(FtgStateStep, StatesAndCacheFollowTheActiveAirports) {
  PassSnapshot pass = Pass({"EDDF", "EDDB"}, {"EDDF", "EDDB"});
  RunFtgStateStep(pass, reads_, service_.Function());
  RunFtgStateStep(pass, reads_, service_.Function());
  ASSERT_EQ(Installed(), (std::vector<std::string>{"EDDB", "EDDF"}));

  // EDDB leaves while a pass that still lists it reads: the active list of
  // the moment of installing decides.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
  }
  RunFtgStateStep(pass, reads_, service_.Function());
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(Installed(), std::vector<std::string>{"EDDF"});

  pass = Pass({"EDDF"}, {"EDDF"});
  RunFtgStateStep(pass, reads_, service_.Function());
  RunFtgStateStep(pass, reads_, service_.Function());
  EXPECT_EQ(reads_.cache.count("EDDB"), 0u);
  EXPECT_EQ(reads_.cache.count("EDDF"), 1u);

  // Without airports both go in every pass, the counter untouched.
  const int count = reads_.passCount;
  RunFtgStateStep(Pass({}, {}), reads_, service_.Function());
  EXPECT_TRUE(reads_.cache.empty());
  EXPECT_TRUE(Installed().empty());
  EXPECT_EQ(reads_.passCount, count);
}

// The first pass after loading is planned before the airport is made
// active; its poll lane meanwhile installs the airport's state, which the
// pass must leave: a route sent then would be parked for a pilot the state
// shows as accepted.
TEST_F(FtgStateStep, APassPlannedWithoutAirportsLeavesTheStateALaneInstalledSince) {
  const PassSnapshot planned = Pass({}, {});
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    pollLaneAirports.insert("EDDF");
    FtgServerState state;
    state.active = {"C-EDDF"};
    ftgStateByAirport["EDDF"] = state;
  }
  RunFtgStateStep(planned, reads_, service_.Function());
  EXPECT_TRUE(service_.asked.empty());
  EXPECT_EQ(Installed(), std::vector<std::string>{"EDDF"});
}

}  // namespace
