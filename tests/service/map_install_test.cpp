// The worker's install of an airport's first map while the airport's poll
// lane already holds its light status: the bars come in with the states the
// lane holds, in the same hold of the state lock, not from the records'
// defaults until the lane applies its answer again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "platform/sys/clock.h"
#include "service/airport_phase.h"
#include "service/poll_status.h"
#include "service/poll_thread.h"
#include "service/worker_steps.h"
#include "state/bar_table.h"
#include "state/unread_light_status.h"
#include "support/log_lock_watch.h"

namespace {

StopBar EddfBar(const std::string& id) {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = id;
  bar.nodes = {{50.0, 8.5}, {50.0, 8.51}};
  bar.runways = {"25C"};
  return bar;
}

class MapInstall : public ::testing::Test {
 protected:
  MapInstall() { Reset(); }
  ~MapInstall() override { Reset(); }

  static void Reset() {
    ResetSharedState();
    std::lock_guard<std::mutex> lock(stateMutex);
    pollLaneAirports.clear();
    laneHeldStatus.clear();
  }

  // Installs EDDF's first map (bars B1 and B2) as a pass of a worker whose
  // airport a lane serves does.
  static void InstallFirstMap() {
    PassSnapshot pass;
    pass.airports = {"EDDF"};
    pass.laneAirports = {"EDDF"};
    AirportReads reads;
    AirportPass airportPass;
    airportPass.maps.bars = {EddfBar("B1"), EddfBar("B2")};
    airportPass.mapAvailable = {"EDDF"};
    std::int64_t reclaimAt = 0;
    CommitAirportLoop(pass, reads, airportPass, reclaimAt);
  }
  ProductLogScope log_;
};

TEST_F(MapInstall, AFirstMapComesInWithTheStatusItsLaneHoldsOrIsNotKnown) {
  struct Case {
    const char* name;
    bool held;  // the lane holds an answer with a status
    bool unread;
  } cases[] = {{"the lane holds B1 lit and B2 dark", true, false}, {"the lane holds nothing yet", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      activeAirports = {"EDDF"};
      pollLaneAirports = {"EDDF"};
      if (c.held) {
        laneHeldStatus["EDDF"] = HeldLaneStatus{std::make_shared<const nlohmann::json>(
                                                    nlohmann::json{{"B1", true}, {"B2", false}, {"mapRev", "7"}}),
                                                SteadyNanoseconds()};
      }
    }
    InstallFirstMap();
    std::lock_guard<std::mutex> lock(stateMutex);
    ASSERT_NE(FindStopBar(barTable, "EDDF", "B1"), nullptr);
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "B1")->on, c.held);
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "B1")->serverOn, c.held);
    EXPECT_FALSE(FindStopBar(barTable, "EDDF", "B2")->on);
    EXPECT_EQ(IsLightStatusUnread("EDDF"), c.unread);
    EXPECT_EQ(airportStates.airports["EDDF"].mapRevision, c.held ? "7" : "");
  }
}

// The lines saying that the airport's light states are not known yet, and
// then that they are read, are written once the state lock is free.
TEST_F(MapInstall, TheUnreadAndReadLinesAreWrittenWithoutTheStateLock) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    pollLaneAirports = {"EDDF"};
  }
  LogLockWatch watch("light status EDDF");
  InstallFirstMap();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airportStates.airports["EDDF"].mapFingerprint = 1;  // the lane applies to the installed map
  }
  PollLane lane("EDDF");
  lane.document = nlohmann::json{{"rev", 2}, {"status", {{"B1", true}, {"B2", false}}}};
  EXPECT_TRUE(ApplyPollStatus(lane, NowSeconds()));
  EXPECT_EQ(log_.Lines("light status EDDF"),
            (std::vector<std::string>{
                "light status EDDF: not read yet - its bars are drawn as not known and take no clicks until it is",
                "light status EDDF: read - its bars show the service's state"}));
  EXPECT_EQ(watch.held(), std::vector<bool>(2, false));
}

}  // namespace
