// A withdrawal typed by the controller leaves the FTG queue with the
// worker's next pass, so the airport's FTG state as the service holds it is
// shown again afterwards: a cancel that stayed queued would hide the
// flight's route from every later state. The real plug-in object in-process
// with its worker and poll threads, against the local service at KROC.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "e2e_lights/lights_fixture.h"
#include "state/ftg_state.h"
#include "state/taxi_network.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

class FtgCancelEndToEnd : public LightsEndToEnd {
 protected:
  FtgCancelEndToEnd() : LightsEndToEnd(std::string(VARNOKE_SOURCE_DIR) + "/data/airports", true) {}

  void StartAtKroc() {
    StartOptions options;
    options.airport = FakeAirport{"KROC", 43.1162, -77.6707, true, true, false};
    Start(options);
  }

  static std::vector<std::int32_t> RouteOf(const std::string& callsign) {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto state = ftgStateByAirport.find("KROC");
    if (state == ftgStateByAirport.end()) return {};
    const auto route = state->second.routes.find(callsign);
    return route == state->second.routes.end() ? std::vector<std::int32_t>{} : route->second;
  }

  // Another controller's flight with its route, as the service holds it.
  static json Routed() {
    return {{"action", "ftg"},
            {"icao", "KROC"},
            {"rev", "p-d4d4d756634e"},
            {"esGeom", "g-d4d4d756634e"},
            {"requests", json::array()},
            {"active", {"ASA1"}},
            {"sessions", {{"ASA1", {{"by", "KROC_GND"}}}}},
            {"routes", {{"ASA1", {2, 4}}}},
            {"greens", {{"2", true}, {"4", true}}}};
  }
};

TEST_F(FtgCancelEndToEnd, AWithdrawalLeavesTheQueueAndTheServicesRouteShowsAgain) {
  StartAtKroc();
  const json routed = Routed();
  service_.act(routed);
  ASSERT_TRUE(WaitFor([] { return RouteOf("ASA1") == std::vector<std::int32_t>{2, 4}; }));
  // The airport's FTG traffic makes its network wanted.
  ASSERT_TRUE(WaitForLog("ftg net KROC: 141 edges, rev p-d4d4d756634e, RevaDirid frame g-d4d4d756634e"));

  const std::uint64_t since = service_.lastSeq();
  plugin_->OnChatCommand(".vrn ftg ASA1 KROC cancel");
  EXPECT_TRUE(Chat().empty()) << "said only once it went";
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/ftg/KROC/request", since).empty(); }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/ftg/KROC/request", since)[0]["body"],
            R"({"callsign":"ASA1","cancel":true,"v":"1.6.2"})");
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgOutbox.empty();
  }));
  ASSERT_TRUE(WaitForLog("ftg cancel ASA1 @ KROC -> ok"));
  Tick();
  EXPECT_EQ(Chat(), std::vector<std::string>{"FTG cancel for ASA1 @ KROC sent."});

  // The service's model ended the session; the flight is routed again.
  ASSERT_TRUE(WaitFor([] { return RouteOf("ASA1").empty(); }));
  service_.act(routed);
  EXPECT_TRUE(WaitFor([] { return RouteOf("ASA1") == std::vector<std::int32_t>{2, 4}; }))
      << "the service's route is hidden from the scope";
}

// The poll brings a state the service made before it had the cancel, while
// the cancel is still on its way: the route stays hidden, and the service's
// state after the cancel keeps it so.
TEST_F(FtgCancelEndToEnd, AStateThatArrivesWhileTheCancelIsOnItsWayDoesNotShowTheRouteAgain) {
  StartAtKroc();
  service_.act(Routed());
  ASSERT_TRUE(WaitFor([] { return RouteOf("ASA1") == std::vector<std::int32_t>{2, 4}; }));

  service_.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/request"}, {"count", 1}, {"delayMs", 120000}});
  const std::uint64_t since = service_.lastSeq();
  plugin_->OnChatCommand(".vrn ftg ASA1 KROC cancel");
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/ftg/KROC/request", since).empty(); }));

  // Another flight routed meanwhile; the state still lists ASA1's route.
  json withAnother = Routed();
  withAnother["active"] = {"ASA1", "DAL2"};
  withAnother["sessions"]["DAL2"] = {{"by", "KROC_GND"}};
  withAnother["routes"]["DAL2"] = {7};
  service_.act(withAnother);
  ASSERT_TRUE(WaitFor([] { return RouteOf("DAL2") == std::vector<std::int32_t>{7}; }));
  EXPECT_TRUE(RouteOf("ASA1").empty()) << "the cancelled route is shown again while the cancel is on its way";

  service_.releaseDelays();
  ASSERT_TRUE(WaitForLog("ftg cancel ASA1 @ KROC -> ok"));
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto state = ftgStateByAirport.find("KROC");
    return state != ftgStateByAirport.end() && state->second.sessions.count("ASA1") == 0;
  })) << "the service's state after the cancel never came";
  EXPECT_TRUE(RouteOf("ASA1").empty());
  EXPECT_EQ(RouteOf("DAL2"), std::vector<std::int32_t>{7});
}

}  // namespace
