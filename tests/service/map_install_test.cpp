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

// B1's clear went out unanswered and the controller's switch back ON was
// acknowledged while the lane's read was on its way. That read's B1 OFF
// cannot tell whether the clear landed: it is not told, and the lane's next
// poll goes without its revision, to be answered at once; so does the same
// answer applied again to a reloaded map while a later request of the lane
// runs. A read begun after the acknowledgement tells it.
TEST_F(MapInstall, ALaneReadBegunBeforeASwitchBackWasConfirmedIsReadAgainAtOnce) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    pollLaneAirports = {"EDDF"};
  }
  InstallFirstMap();
  const std::string key = MakeCompositeKey("EDDF", "B1");
  PollLane lane("EDDF");
  lane.document = nlohmann::json{{"rev", 2}, {"status", {{"B1", false}, {"B2", false}}}};
  lane.documentReadAt = lane.startedAt = NowSeconds();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airportStates.airports["EDDF"].mapFingerprint = 1;
    NoteBarCommandSent(key, false, 1, false, "16:02:11");
    NoteBarCommandEnded(key, false, 1, /*answered=*/false, SteadyNanoseconds());
    AdvanceClockForTest(kNanosecondsPerSecond);
    QueueBarCommand("EDDF", "B1", true, 2, {});
    pendingBarCommands[key].acknowledged = true;
    NoteBarStateConfirmed(key, true, 2, SteadyNanoseconds());
  }
  lane.rev = 2;
  ApplyPollStatus(lane, NowSeconds());
  EXPECT_EQ(lane.rev, -1);
  EXPECT_TRUE(log_.Lines("status EDDF/B1 -> OFF: an earlier command").empty());

  // The lane's next request began after the acknowledgement; the map is
  // reloaded and the held answer applied to it again: still read before.
  AdvanceClockForTest(kNanosecondsPerSecond);
  lane.startedAt = NowSeconds();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airportStates.airports["EDDF"].mapFingerprint = 2;
  }
  lane.rev = 2;
  ApplyPollStatus(lane, NowSeconds());
  EXPECT_EQ(lane.rev, -1);
  EXPECT_TRUE(log_.Lines("status EDDF/B1 -> OFF: an earlier command").empty());

  AdvanceClockForTest(kNanosecondsPerSecond);
  lane.documentReadAt = lane.startedAt = NowSeconds();
  lane.rev = 3;
  lane.document["rev"] = 3;
  ApplyPollStatus(lane, NowSeconds());
  EXPECT_EQ(lane.rev, 3);
  EXPECT_EQ(log_.Lines("status EDDF/B1 -> OFF: an earlier command").size(), 1u);
}

}  // namespace
