// A valid airport map whose items repeat their points a thousand times: each
// item keeps the first points up to a generous real-world bound, so the
// screens never draw the flood, and the log says what was cut once.
#include "e2e_lights/edited_airport_data.h"
#include "lights_fixture.h"
#include "service/airport_map_document.h"

namespace {

using nlohmann::json;

json Repeated(const json& points, int times) {
  json many = json::array();
  for (int i = 0; i < times; ++i) {
    for (const json& point : points) many.push_back(point);
  }
  return many;
}

struct HeavyMapData {
  EditedAirportData data{[](json& holds) {
                           // A lead-on line behind B1 and a REL anchor beside it.
                           holds["leadOn"].push_back({{"id", "L1"}, {"bar", "B1"}, {"rwy", "25C"},
                                                      {"lights", {{50.0398, 8.5798}, {50.0396, 8.5796}}}});
                           holds["leadOn"].push_back({{"id", "L2"}, {"bar", "B2"}, {"rwy", "25C"},
                                                      {"lights", {{50.0390, 8.5790}, {50.0388, 8.5788}}}});
                           holds["relAnchors"].push_back({{"id", "R1"}, {"runways", {"25C"}},
                                                          {"nodes", {{50.0403, 8.5805}, {50.0404, 8.5807}}},
                                                          {"pts", {{50.0405, 8.5809}, {50.0406, 8.5811}}}});
                           for (json& bar : holds["holds"]) bar["nodes"] = Repeated(bar["nodes"], 1000);
                           for (json& line : holds["leadOn"]) line["lights"] = Repeated(line["lights"], 1000);
                           for (json& anchor : holds["relAnchors"]) {
                             anchor["nodes"] = Repeated(anchor["nodes"], 1000);
                             anchor["pts"] = Repeated(anchor["pts"], 1000);
                           }
                         },
                         [](json&) {}};
};

class HeavyMap : private HeavyMapData, public LightsEndToEnd {
 protected:
  HeavyMap() : LightsEndToEnd(data.path()) {}
};

TEST_F(HeavyMap, EachItemKeepsItsFirstPointsAndTheCutIsLoggedOnce) {
  Start();
  Locked([] {
    EXPECT_FALSE(barTable.empty());
    for (const StopBar& bar : barTable) EXPECT_EQ(bar.nodes.size(), kMaxBarPoints) << bar.id;
    EXPECT_FALSE(leadOnLines.empty());
    for (const LeadOnLine& line : leadOnLines) EXPECT_EQ(line.lights.size(), kMaxLeadOnLights) << line.id;
    EXPECT_FALSE(relAnchors.empty());
    for (const RelAnchor& anchor : relAnchors) {
      EXPECT_EQ(anchor.nodes.size(), kMaxRelAnchorPoints) << anchor.id;
      EXPECT_EQ(anchor.pts.size(), kMaxRelAnchorPoints) << anchor.id;
    }
    return 0;
  });
  const std::string cut = "airport map EDDF: too many points - kept the first 32 points of 6 stop bars, the first 256 "
                          "points of 2 lead-on lines, the first 128 points of 1 REL anchor";
  ASSERT_TRUE(WaitForLog(cut)) << ::testing::PrintToString(LogLines("airport map"));
  // The map read again, and again on its 60 s refresh: no second line.
  WaitForPasses(2);
  AdvanceClockForTest(61 * kSecond);
  WaitForPasses(2);
  EXPECT_EQ(LogLines("airport map EDDF: too many points").size(), 1u);
}

}  // namespace
