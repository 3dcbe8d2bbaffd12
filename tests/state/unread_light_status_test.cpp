// Which airports' light states are not known yet, as maps are installed with
// or without their status and statuses are applied later.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "state/unread_light_status.h"
#include "state_fixture.h"

namespace {

StopBar BarOf(const std::string& airport) {
  StopBar bar;
  bar.airport = airport;
  bar.id = "B1";
  return bar;
}

class UnreadLightStatus : public ::testing::Test {
 protected:
  UnreadLightStatus() { ResetSharedState(); }
  ~UnreadLightStatus() override { ResetSharedState(); }
  ProductLogScope log_;
};

TEST_F(UnreadLightStatus, AnInstallLeavesUnreadOnlyAnAirportWhoseBarsCameWithoutAnyStatusKnown) {
  struct Case {
    const char* name;
    bool hadRecords;  // the airport had bars before the install
    bool wasUnread;
    bool applied;     // its status came with the install
    bool installed;   // it has bars after the install
    bool unread;
  } cases[] = {
      {"first map with its status", false, false, true, true, false},
      {"first map without a status", false, false, false, true, true},
      {"new map of a known airport, no status this time", true, false, false, true, false},
      {"new map of an unread airport, still no status", true, true, false, true, true},
      {"new map of an unread airport with its status", true, true, true, true, false},
      {"airport gone", true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lightStatusUnread.clear();
    if (c.wasUnread) lightStatusUnread.insert("EDDF");
    const std::vector<StopBar> bars =
        c.installed ? std::vector<StopBar>{BarOf("EDDF"), BarOf("KROC")} : std::vector<StopBar>{BarOf("KROC")};
    const std::set<std::string> hadRecords = c.hadRecords ? std::set<std::string>{"EDDF", "KROC"}
                                                          : std::set<std::string>{"KROC"};
    const std::set<std::string> applied = c.applied ? std::set<std::string>{"EDDF"} : std::set<std::string>{};
    std::vector<std::string> lines;
    EXPECT_EQ(NoteInstalledLightStatus(bars, hadRecords, applied, lines), c.wasUnread != c.unread);
    EXPECT_EQ(IsLightStatusUnread("EDDF"), c.unread);
    EXPECT_FALSE(IsLightStatusUnread("KROC")) << "a known airport beside it";
  }
}

// The lines are handed back for the caller to write once the state lock is
// free: nothing reaches the log from here.
TEST_F(UnreadLightStatus, AStatusAppliedLaterMakesTheAirportReadAndSaysSoOnce) {
  std::vector<std::string> lines;
  NoteInstalledLightStatus({BarOf("EDDF")}, {}, {}, lines);
  EXPECT_TRUE(IsLightStatusUnread("EDDF"));
  EXPECT_TRUE(NoteLightStatusApplied("EDDF", lines));
  EXPECT_FALSE(NoteLightStatusApplied("EDDF", lines));
  EXPECT_FALSE(IsLightStatusUnread("EDDF"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "light status EDDF: not read yet - its bars are drawn as not known and take no clicks until it is",
                       "light status EDDF: read - its bars show the service's state"}));
  EXPECT_TRUE(log_.Lines("light status").empty());
  EXPECT_EQ(LightStatusUnreadText("EDDF"), "light status of EDDF not known yet - try again in a moment");
}

}  // namespace
