// Texts the service sends that reach the log or the chat: a bar id, a claim
// document's runway key and the heartbeat's airport keys, each holding a line
// break, an escape sequence and 3,000 characters. The log gets no line that
// does not start with its time stamp, and neither it nor the chat shows the
// escape or the flood.
#include <algorithm>
#include <regex>
#include <sstream>

#include "e2e_lights/edited_airport_data.h"
#include "lights_fixture.h"

namespace {

using nlohmann::json;

// A line of its own, with a time stamp, if the line break got through.
const std::string kForged = "\r\n2026-01-01 00:00:00 UTC  FORGED\x1b[5m" + std::string(3000, 'x');
const std::string kHostileBar = "B9" + kForged;

EditedAirportData HostileMap() {
  return EditedAirportData(
      [](json& holds) {
        holds["holds"].push_back({{"id", kHostileBar},
                                  {"name", "B9"},
                                  {"nodes", {{50.0405, 8.581}, {50.0406, 8.5813}}},
                                  {"runways", {"25C"}},
                                  {"face", 160.0}});
      },
      [](json& status) { status[kHostileBar] = true; });
}

// The map is made before the service starts (the first base).
struct HostileMapData {
  EditedAirportData data = HostileMap();
};

class HostileTexts : private HostileMapData, public LightsEndToEnd {
 protected:
  HostileTexts() : LightsEndToEnd(data.path()) {}

  std::vector<std::string> RawLogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileOrEmpty(log_.folder().File("varnoke.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(HostileTexts, ServiceIdsAndKeysCannotForgeALogLineOrFloodTheChat) {
  // The claims of the airport name a runway that is the flood.
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/EDDF"}, {"count", 1000000}, {"status", 200},
                     {"body", json{{"25C" + kForged, {{"callsign", "EDDF_TWR"}, {"mine", true}}}}.dump()}});
  Start();
  SwitchBar(kHostileBar);
  ASSERT_TRUE(WaitFor([&] { return StatusPosts().size() == 1 && SendEnded(kHostileBar); }));
  // Two heartbeats whose field LVP names the flood as an airport: on, then off.
  for (bool on : {true, false}) {
    const std::size_t beats = LogLines("heartbeat").size();
    service_.addFault({{"method", "POST"}, {"path", "/api/claims/heartbeat"}, {"count", 1}, {"status", 200},
                       {"body", json{{"lvpField", {{"ZZZZ" + kForged, on}}}}.dump()}});
    AdvanceClockForTest(21 * kSecond);
    Tick();
    ASSERT_TRUE(WaitFor([&] { return LogLines("heartbeat").size() > beats; })) << "no heartbeat";
  }
  Tick();

  const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC  .*)");
  const std::vector<std::string> lines = RawLogLines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << "a line without its stamp: " << line.substr(0, 80);
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line.substr(0, 80);
    EXPECT_LE(line.size(), 600u) << line.substr(0, 80);
  }
  EXPECT_FALSE(LogLines("status POST EDDF/B9").empty());
  for (const std::string& text : Chat()) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text.substr(0, 80);
    EXPECT_LE(text.size(), 300u) << text.substr(0, 80);
  }
}

}  // namespace
