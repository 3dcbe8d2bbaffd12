// An airport's FTG state from the local service into ftgStateByAirport: set
// by another controller, it arrives through the airport's held poll; for an
// airport whose lane fell back to the worker's reads, through the worker's
// read every second pass, revalidated by entity tag.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "e2e_lights/lights_fixture.h"
#include "service/worker.h"
#include "state/ftg_state.h"

namespace {

using nlohmann::json;

// An FTG state as another controller's work leaves it at EDDF.
const json kFtgState = {{"action", "ftg"},
                        {"icao", "EDDF"},
                        {"rev", "net-1"},
                        {"requests", {"AFR3"}},
                        {"active", {"DLH1"}},
                        {"sessions", {{"DLH1", {{"by", "EDDF_GND"}, {"stop", "stop"}}}}},
                        {"routes", {{"DLH1", {4, 5, 6}}}},
                        {"greens", {{"5", true}, {"6", false}}},
                        {"ends", {{"DLH1", 310.5}}}};

bool HasFtgState(const std::function<bool(const FtgServerState&)>& test) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto it = ftgStateByAirport.find("EDDF");
  return it != ftgStateByAirport.end() && test(it->second);
}

bool HasActive(const std::string& callsign) {
  return HasFtgState([&](const FtgServerState& s) { return s.active == std::vector<std::string>{callsign}; });
}

// The state kFtgState gives, as installed.
void ExpectOtherControllersState() {
  std::lock_guard<std::mutex> lock(stateMutex);
  const FtgServerState& state = ftgStateByAirport.at("EDDF");
  EXPECT_EQ(state.rev, "net-1");
  EXPECT_EQ(state.requests, std::vector<std::string>{"AFR3"});
  EXPECT_EQ(state.sessions.at("DLH1").by, "EDDF_GND");
  EXPECT_EQ(state.sessions.at("DLH1").stop, "stop");
  EXPECT_EQ(state.routes.at("DLH1"), (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_EQ(state.greens, std::unordered_set<std::int32_t>{5});
  EXPECT_DOUBLE_EQ(state.ends.at("DLH1"), 310.5);
  EXPECT_EQ(ftgRequestedKeys.count("EDDF"), 1u) << "the network of an airport with FTG traffic is not wanted";
}

class FtgStateEndToEnd : public LightsEndToEnd {
 protected:
  explicit FtgStateEndToEnd(bool pollLanes) : LightsEndToEnd(LightsDataDir(), pollLanes) {}

  // Waits until the worker has ended `passes` more passes.
  static void WaitForWorkerPasses(std::uint64_t passes) {
    const std::uint64_t start = ServiceSleepsBegunForTest();
    ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() >= start + passes; }))
        << "the worker made no further passes";
  }
};

class FtgStateThroughLanes : public FtgStateEndToEnd {
 protected:
  FtgStateThroughLanes() : FtgStateEndToEnd(true) {}
};

TEST_F(FtgStateThroughLanes, StateSetElsewhereArrivesThroughTheHeldPollNotTheWorker) {
  Start();
  ASSERT_TRUE(WaitForLog("es poll: lane owns EDDF"));
  // The pass running when the lane took the airport may still read it; the
  // passes after it leave it to the lane.
  WaitForWorkerPasses(1);
  const std::uint64_t since = service_.lastSeq();

  service_.act(kFtgState);
  ASSERT_TRUE(WaitFor([] { return HasActive("DLH1"); })) << "the lane never installed the FTG state";
  ExpectOtherControllersState();

  // A state the reader refuses (a session's "disc" that is no boolean) is
  // dropped; the lights of the same answer are still applied.
  json bad = kFtgState;
  bad["sessions"]["DLH1"]["disc"] = "yes";
  bad["active"] = {"BAW9"};
  service_.act(bad);
  const bool wasOn = Bar("B1").on;
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", !wasOn}});
  ASSERT_TRUE(WaitFor([&] { return Bar("B1").on != wasOn; }));
  EXPECT_TRUE(HasActive("DLH1")) << "a malformed FTG state replaced the last good one";

  json next = kFtgState;
  next["active"] = {"BAW9"};
  service_.act(next);
  ASSERT_TRUE(WaitFor([] { return HasActive("BAW9"); }));

  // Two passes more: a worker that read the airport would have by now.
  WaitForWorkerPasses(2);
  EXPECT_TRUE(service_.RequestsTo("GET", "/api/ftg/EDDF", since).empty()) << "the worker read a lane's airport";
}

// Every poll is answered 404: the lane steps aside for the worker's reads.
class FtgStateThroughTheWorker : public FtgStateEndToEnd {
 protected:
  FtgStateThroughTheWorker() : FtgStateEndToEnd(false) {}
};

TEST_F(FtgStateThroughTheWorker, LaneLessAirportIsReadEverySecondPassAndRevalidated) {
  Start();
  service_.act(kFtgState);
  ASSERT_TRUE(WaitFor([] { return HasActive("DLH1"); })) << "the worker never installed the FTG state";
  ExpectOtherControllersState();
  // Reads from here on follow the install, so they carry the new state's tag;
  // a read that arrived before it may still revalidate the state before the
  // change.
  const std::uint64_t since = service_.lastSeq();

  const LocalService::Answer served = service_.Call("GET", "/api/ftg/EDDF?paths=0");
  ASSERT_EQ(served.status, 200);
  const std::string etag = served.Header("etag");
  ASSERT_FALSE(etag.empty());
  std::vector<json> reads;
  ASSERT_TRUE(WaitFor([&] {
    reads = service_.RequestsTo("GET", "/api/ftg/EDDF", since);
    for (const json& read : reads) {
      if (read["status"] == 304) return true;
    }
    return false;
  })) << "the state was never revalidated";
  for (const json& read : reads) {
    EXPECT_EQ(read["query"], "paths=0");
    EXPECT_FALSE(read["headers"].contains("authorization")) << "the FTG state is read with the token";
    if (read["status"] == 304) {
      EXPECT_EQ(read["headers"].value("if-none-match", ""), etag);
    }
  }

  // A document that fails the shape check ("rev" a number) is not installed.
  json bad = kFtgState;
  bad["rev"] = 5;
  bad["active"] = {"BAW9"};
  service_.act(bad);
  const std::uint64_t badSince = service_.lastSeq();
  ASSERT_TRUE(service_.WaitForRequests("/api/ftg/EDDF", 1, badSince, 200));
  WaitForWorkerPasses(1);
  EXPECT_TRUE(HasActive("DLH1")) << "a refused document replaced the last good state";

  // The airport leaves the active list: its state goes.
  host_.airports.clear();
  Tick(5);  // the timer reads the airports every fifth call
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgStateByAirport.empty();
  }));
}

}  // namespace
