// What the service worker reads of the lighting panel's replies (the pairing's
// page, the ground-map probe's verdict) and the airports and runways the
// pairing sends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "service/ground_map_probe.h"
#include "service/panel_path.h"
#include "service/state_document.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

// Balanced brackets, so DeepArray(3) gives "[[[]]]". The result is valid JSON, and only its
// nesting depth can be the reason a reader refuses it.
std::string DeepArray(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The verdict needs a boolean true in "unchanged" and a "need" that is either absent or a boolean
// false. A "need" of 0, null or "true" is not taken as false. Every doubtful reply gives false,
// because a needless upload costs less than a map the panel does not have.
TEST(ProbeSaysUnchanged, OnlyAnUnchangedVerdictSkipsTheUpload) {
  struct Case {
    const char* reply;
    bool unchanged;
  } cases[] = {
      {R"({"need":false,"unchanged":true})", true},
      {R"({"unchanged":true})", true},
      {R"({"need":true,"unchanged":true})", false},
      {R"({"need":false,"unchanged":false})", false},
      {R"({})", false},
      {R"({"need":"true","unchanged":true})", false},
      {R"({"need":null,"unchanged":true})", false},
      {R"({"need":0,"unchanged":true})", false},
      {R"({"unchanged":"yes"})", false},
      {R"([{"unchanged":true}])", false},
      {R"(true)", false},
      {"", false},
      {"not json", false},
      {R"({"unchanged":true} // comment)", false},
      {R"({"unchanged":true} {})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ProbeSaysUnchanged(c.reply), c.unchanged);
  }
  // Nested past the limit of outside documents: refused whole, so uploaded.
  EXPECT_FALSE(ProbeSaysUnchanged(R"({"unchanged":true,"x":)" + DeepArray(100000) + "}"));
}

TEST(ReadPanelPath, TakesAPathThatStaysOnTheSite) {
  struct Case {
    const char* reply;
    const char* path;
  } cases[] = {
      {R"({"path":"/lcp/p/abc?x=1"})", "/lcp/p/abc?x=1"},
      {R"({"path":"/lcp/p/1","other":5})", "/lcp/p/1"},
      {R"({"path":""})", ""},
      {R"({})", ""},
      {R"({"path":null})", ""},
      {R"({"path":5})", ""},
      {R"(["/lcp"])", ""},
      {"", ""},
      {"<html>", ""},
      // Appended to the site's address these would name another host.
      {R"({"path":".evil.example/"})", ""},
      {R"({"path":"@evil.example/"})", ""},
      {R"({"path":"lcp"})", ""},
      {R"({"path":"/lcp panel"})", ""},
      {R"({"path":"/lcp\r\nx"})", ""},
      {R"({"path":"/lcp/\u00e9"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ReadPanelPath(c.reply), c.path);
  }
  // The path alone would be accepted; the depth of the member beside it makes the whole reply
  // unreadable.
  EXPECT_EQ(ReadPanelPath(R"({"path":"/lcp/p/1","x":)" + DeepArray(100000) + "}"), "");
}

// The pairing sends what the state push says of the active airports and
// their runways, built once for both.
TEST(ActiveAirportsDocument, GroupsTheActiveRunwaysByAirportAsTheStatePushSendsThem) {
  // Held for the whole test: it writes the shared lists, and both builders read them under this
  // same lock. The mutex is not recursive, so the builders rely on their caller to hold it.
  std::lock_guard<std::mutex> lock(stateMutex);
  // The order matters: "icaos" keeps it and its first entry becomes "primary", while the keys of
  // "runways" come out sorted by the JSON object.
  activeAirports = {"LZIB", "KROC", "EDDF"};
  // "broken", the key without an airport and, among the arrivals, the key without a runway must
  // leave no trace in the document.
  activeDepartureRunways = {MakeCompositeKey("KROC", "22"), MakeCompositeKey("LZIB", "22"),
                            MakeCompositeKey("LZIB", "31"), "broken", MakeCompositeKey("", "04")};
  activeArrivalRunways = {MakeCompositeKey("KROC", "28"), MakeCompositeKey("EDDF", "25C"),
                          MakeCompositeKey("KROC", "")};
  const nlohmann::json document = BuildActiveAirportsDocument();
  // EDDF has only an arrival runway, yet its "dep" is there as an empty list, so a reader finds
  // both lists for each airport present.
  EXPECT_EQ(document.dump(),
            R"({"icaos":["LZIB","KROC","EDDF"],"primary":"LZIB","runways":{"EDDF":{"arr":["25C"],"dep":[]},)"
            R"("KROC":{"arr":["28"],"dep":["22"]},"LZIB":{"arr":[],"dep":["22","31"]}}})");
  // Only the three shared members are compared, so the push may carry others without failing here.
  const nlohmann::json push = TakeStatePushParts().members;
  for (const char* member : {"icaos", "primary", "runways"}) EXPECT_EQ(push[member], document[member]) << member;

  // Emptying the lists leaves nothing behind for later tests and sets up the last case, where
  // "primary" is an empty text and "runways" an empty object rather than null.
  activeAirports.clear();
  activeDepartureRunways.clear();
  activeArrivalRunways.clear();
  EXPECT_EQ(BuildActiveAirportsDocument().dump(), R"({"icaos":[],"primary":"","runways":{}})");
}

}  // namespace
