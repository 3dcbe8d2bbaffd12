// The state push body as the service receives it: its members, their order
// and what happens to documents the host thread prepared.
#include "service/state_document.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "state/keys.h"
#include "../state/state_fixture.h"

namespace {

using nlohmann::json;

class StateDocument : public LockedStateTest {
 protected:
  ~StateDocument() override { RestoreSettingsAfter(); }
  void RestoreSettingsAfter() {
    if (lock_.owns_lock()) lock_.unlock();
    RestoreDefaultSettingsForTest();
  }
};

TEST_F(StateDocument, CarriesTheScopesViewInKeyOrder) {
  activeAirports = {"EDDM", "EDDF"};
  activeDepartureRunways = {MakeCompositeKey("EDDF", "25C"), MakeCompositeKey("EDDF", "18"),
                            MakeCompositeKey("EDDM", "26R")};
  activeArrivalRunways = {MakeCompositeKey("EDDF", "25L"), MakeCompositeKey("EDDF", "25C"), "nokey",
                          MakeCompositeKey("EDDF", "")};
  controllerEligible = true;
  esConfig.revision = "c7";
  leadOffMode.store(1);
  trafficJson = R"([{"cs":"DLH4AB","ap":"EDDF"}])";
  ftgStateJson = R"({"active":["DLH4AB"]})";
  EXPECT_EQ(BuildStateDocument().dump(),
            R"({"cfgRev":"c7","controlling":true,"ftg":{"active":["DLH4AB"]},"icaos":["EDDM","EDDF"],)"
            R"("leadAuto":true,"leadOffMode":1,"primary":"EDDM",)"
            R"("runways":{"EDDF":{"arr":["25C","25L"],"dep":["18","25C"]},"EDDM":{"arr":[],"dep":["26R"]}},)"
            R"("traffic":[{"ap":"EDDF","cs":"DLH4AB"}],"v":"1.6.2"})");
}

TEST_F(StateDocument, LeavesOutWhatIsEmptyOrNotJson) {
  struct Case {
    const char* name;
    std::string traffic;
    std::string ftg;
    bool hasTraffic;
    bool hasFtg;
  } cases[] = {
      {"nothing prepared yet", "", "", false, false},
      {"traffic that does not parse", "[{\"cs\":", "{}", false, true},
      {"FTG state with a comment", "[]", "{/* x */}", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trafficJson = c.traffic;
    ftgStateJson = c.ftg;
    const json document = BuildStateDocument();
    EXPECT_EQ(document.contains("traffic"), c.hasTraffic);
    EXPECT_EQ(document.contains("ftg"), c.hasFtg);
    EXPECT_EQ(document["icaos"], json::array());
    EXPECT_EQ(document["primary"], "");
    EXPECT_EQ(document["runways"], json::object());
    EXPECT_EQ(document["controlling"], false);
    EXPECT_EQ(document["cfgRev"], "");
  }
}

TEST_F(StateDocument, ADesignatorThatIsNotUtf8CannotBeWritten) {
  activeAirports = {"EDDF"};
  activeDepartureRunways = {MakeCompositeKey("EDDF", "2\xFF")};
  const json document = BuildStateDocument();
  EXPECT_THROW(document.dump(), json::type_error);
}

}  // namespace
