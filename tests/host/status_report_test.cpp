// The status report ".vrn" shows: where the plug-in stands.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "host/status_report.h"
#include "state/shared_state.h"

namespace {

using Lines = std::vector<std::string>;

// Closing line of both reports that are compared whole: it comes second when nothing is held and
// third when a line about non-active airports precedes it. The connection test reads index 0 and
// so does not depend on it.
const char* const kHint = "Use the Varnoke button on the radar to set your token + claim runways. Command: .vrn token <t>";

class StatusReportTest : public ::testing::Test {
 protected:
  // State is reset before the test as well as after it, so neither leftovers from another suite
  // nor this test's own entries change a report.
  StatusReportTest() { ResetSharedState(); }
  ~StatusReportTest() override {
    serverReachable.store(false);
    ResetSharedState();
  }

  static Lines Report() {
    // BuildStatusReport runs with stateMutex held. A test has to close its own lock scope before
    // calling Report(), because std::mutex is not recursive and a second lock on the same thread
    // is undefined behaviour.
    std::lock_guard<std::mutex> lock(stateMutex);
    return BuildStatusReport();
  }
};

TEST_F(StatusReportTest, NothingActiveNoTokenNotControlling) {
  EXPECT_EQ(Report(), (Lines{"airports: (none active) | no token | not controlling | claimed runways: 0 | THL: claimed airports",
                             kHint}));
}

TEST_F(StatusReportTest, ConnectionAndController) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF", "EDDM"};
    authToken = "T1";
    controllerEligible = true;
    controllerCallsign = "EDDF_TWR";
  }
  EXPECT_EQ(Report()[0], "airports: EDDF, EDDM | offline | EDDF_TWR | claimed runways: 0 | THL: claimed airports");
  // Only this atomic changes between the two reports, which moves the second field from "offline"
  // to "connected". With the token empty that field reads "no token" instead.
  serverReachable.store(true);
  EXPECT_EQ(Report()[0], "airports: EDDF, EDDM | connected | EDDF_TWR | claimed runways: 0 | THL: claimed airports");
}

// Claims at airports that are no longer active are listed so the controller
// can release them; only runway ("bar") claims count as claimed runways.
TEST_F(StatusReportTest, ClaimsHeldAtAirportsNoLongerActive) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    myCallsign = "EDDF_TWR";
    // The literal is split after \x1F because a hex escape takes as many hex digits as follow:
    // written in one piece, the 25C would be read as part of the escape.
    barClaims = {{"EDDF\x1F" "25C", true}, {"EDDF\x1F" "18", false}, {"EDDF\x1F" "07L", true}};
    // Ownership is matched without regard to case, so the row held by "eddf_twr" is listed for
    // EDDF_TWR. The thl row for the same runway gets its own entry with a (THL) suffix.
    claimList = {ClaimEntry{"EDDF", "25C", "bar", "EDDF_TWR"},  // active: not listed
                 ClaimEntry{"EDDM", "26L", "bar", "eddf_twr"},
                 ClaimEntry{"EDDM", "26L", "thl", "EDDF_TWR"},
                 ClaimEntry{"EDDK", "14L", "bar", "EDDK_TWR"}};  // another controller's
  }
  EXPECT_EQ(Report(),
            (Lines{"airports: EDDF | no token | not controlling | claimed runways: 3 | THL: claimed airports",
                   "still held at NON-ACTIVE airports: EDDM/26L, EDDM/26L (THL)  - release them from the Varnoke menu",
                   kHint}));
}

}  // namespace
