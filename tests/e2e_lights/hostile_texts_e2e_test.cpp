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

namespace {

// What the service sends cannot grow the plug-in's memory or its log without
// end: new airport codes in every answer of the own claims, a new runway key
// of 100 KB in every claims answer of the airport.
TEST_F(HostileTexts, NewCodesAndKeysInEveryAnswerGrowNeitherMemoryNorTheLog) {
  Start();
  const std::string logFile = log_.folder().File("varnoke.log");
  std::size_t logBefore = 0;
  for (int round = 0; round < 4; ++round) {
    json claims = json::array();
    for (int i = 0; i < 200; ++i) {
      const std::string n = std::to_string(round * 1000 + i);
      claims.push_back({{"icao", "Z" + n}, {"runway", "09"}, {"kind", "bar"}});            // a code each time new
      claims.push_back({{"icao", "Q" + n + std::string(5000, 'Q')}, {"runway", "09"}});  // no code at all
    }
    service_.addFault({{"method", "GET"}, {"path", "/api/claims/mine"}, {"count", 1}, {"status", 200},
                       {"body", json{{"claims", claims}}.dump()}});
    service_.addFault({{"method", "GET"}, {"path", "/api/claims/EDDF"}, {"count", 1}, {"status", 200},
                       {"body", json{{std::to_string(round) + std::string(100000, 'R'),
                                      {{"callsign", "EDDF_TWR"}, {"mine", true}}}}.dump()}});
    const std::uint64_t since = service_.lastSeq();
    AdvanceClockForTest(26 * kSecond);  // the own claims are read every 25 s
    ASSERT_TRUE(WaitFor([&] {
      return !service_.RequestsTo("GET", "/api/claims/mine", since).empty() &&
             !service_.RequestsTo("GET", "/api/claims/EDDF", since).empty();
    }));
    WaitForPasses(2);
    if (round == 0) logBefore = ReadFileOrEmpty(logFile).size();
  }
  EXPECT_LE(Locked([] { return airportStates.claimAirportNames.size(); }), 200u + 1u);
  EXPECT_LT(ReadFileOrEmpty(logFile).size() - logBefore, 20000u) << "the log grew with the keys";
}

}  // namespace
