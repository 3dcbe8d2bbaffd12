// The light-status document's shape check, its INOP names, the per-pass
// document cache and the freshness test; the runway-data document's shape
// and the revisions of installed runway data.
#include "state/map_status.h"

#include <gtest/gtest.h>

#include <mutex>

#include "state/shared_state.h"

namespace {

using nlohmann::json;

// The reader is lenient. In an array the texts count and the number 3 is passed over; in an object
// a member counts unless it is false, so "yes" names B3. Names already in the set stay.
TEST(ReadInopNames, TextsOfAnArrayAndTrueOrOddMembersOfAnObject) {
  struct Case {
    const char* name;
    // In nlohmann::json a brace list whose elements are all pairs starting with a text becomes an
    // object, and other lists become arrays. Extra or missing braces in a row therefore change the
    // shape under test, and empty containers are spelled out with json::array() or json::object().
    json document;
    std::set<std::string> names;
  } cases[] = {
      {"array", {{"inop", {"B1", "B2", 3}}}, {"B1", "B2", "X"}},
      {"object", {{"inop", {{"B1", true}, {"B2", false}, {"B3", "yes"}}}}, {"B1", "B3", "X"}},
      {"a single text", {{"inop", "B1"}}, {"X"}},
      {"absent", {{"B1", true}}, {"X"}},
      {"not an object", json::array({"inop"}), {"X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> names = {"X"};  // not emptied first
    ReadInopNames(c.document, names);
    EXPECT_EQ(names, c.names);
  }
}

// The check is stricter than ReadInopNames: a number in the "inop" array or a text in its object
// refuses the whole document, where the reader would skip the one and take the other.
TEST(ParseMapStatus, ChecksRevisionInopAndTheKnownLights) {
  // B1 is known and B9 is not, which is why the number 1 refuses the document for B1 and passes
  // for B9.
  const std::unordered_set<std::string> known = {"B1", "REL-R1"};
  struct Case {
    const char* name;
    json document;
    bool passes;
  } cases[] = {
      {"good", {{"mapRev", "r1"}, {"inop", {"B2"}}, {"B1", true}, {"REL-R1", false}, {"other", 1}}, true},
      {"empty", json::object(), true},
      {"revision a number", {{"mapRev", 1}}, false},
      {"inop array with a number", {{"inop", {"B1", 2}}}, false},
      {"inop object with a text", {{"inop", {{"B1", true}, {"B2", "x"}}}}, false},
      {"inop a text", {{"inop", "B1"}}, false},
      {"known light a number", {{"B1", 1}}, false},
      {"unknown light a number", {{"B9", 1}}, true},
      {"not an object", json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseMapStatus(c.document, known), c.passes);
  }
  EXPECT_TRUE(ParseMapStatus({{"B1", 1}}, {}));  // no known names: only the two members
}

// A refusal is not neutral: it also drops the document held for that airport, so its revision
// reads as empty afterwards.
TEST(StoreMapStatus, KeepsOnlyAReceivedDocumentOfTheRightShape) {
  LightKeySets cache;
  // The entry is planted to show that storing a new document clears the applied set.
  cache.applied = {"EDDF"};
  EXPECT_TRUE(StoreMapStatus(cache, "EDDF", true, R"({"mapRev":"m-1","B1":true})"));
  EXPECT_TRUE(cache.applied.empty());
  EXPECT_EQ(GetMapRevision(cache, "EDDF"), "m-1");
  // Each pair fails for its own reason: a good body that was not received, text that is not JSON,
  // a revision of the wrong type, and an empty body.
  for (const auto& [received, body] : std::vector<std::pair<bool, std::string>>{
           {false, R"({"B1":true})"}, {true, "not json"}, {true, R"({"mapRev":7})"}, {true, ""}}) {
    SCOPED_TRACE(body);
    // A good document is stored again in each round. Without it, the later rounds would find the
    // cache empty anyway and could not show that the failure removed something.
    ASSERT_TRUE(StoreMapStatus(cache, "EDDF", true, R"({"mapRev":"m-1"})"));
    EXPECT_FALSE(StoreMapStatus(cache, "EDDF", received, body));
    EXPECT_EQ(cache.documents.count("EDDF"), 0u);
    EXPECT_EQ(GetMapRevision(cache, "EDDF"), "");
  }
}

// The age is the given time less the stamp. 130 - 100 = 30 still passes and 30.001 does not; an
// age of 0 is fresh, -1 is not, and an airport without a stamp is never fresh.
TEST(HasFreshLightStatus, AtMostThirtySecondsOldAndNotAhead) {
  const std::map<std::string, double> stamps = {{"EDDF", 100.0}};
  EXPECT_TRUE(HasFreshLightStatus(stamps, "EDDF", 130.0));
  EXPECT_FALSE(HasFreshLightStatus(stamps, "EDDF", 130.001));
  EXPECT_TRUE(HasFreshLightStatus(stamps, "EDDF", 100.0));
  EXPECT_FALSE(HasFreshLightStatus(stamps, "EDDF", 99.0));
  EXPECT_FALSE(HasFreshLightStatus(stamps, "EDDM", 100.0));
}

// Each end needs at least two numbers, and a third is allowed. An optional member may be absent,
// but with a wrong type, null included, it refuses the whole document. Unknown members such as
// "other" do not matter.
TEST(ParseRunwayData, RunwaysWithTwoNumberEndsAndOptionalMembersOfTheirType) {
  struct Case {
    const char* document;
    bool valid;
  } cases[] = {
      {R"({"runways": []})", true},
      {R"({"runways": [{"a": [50.0, 8.5], "b": [50.1, 8.6, 100], "name": "07C/25C", "width": 45,
                        "dispA": 0.5, "dispB": 0}], "elevFt": 364, "other": "x"})", true},
      {R"({"runways": [{"a": [50.0], "b": [50.1, 8.6]}]})", false},
      {R"({"runways": [{"a": [50.0, "8.5"], "b": [50.1, 8.6]}]})", false},
      {R"({"runways": [{"b": [50.1, 8.6]}]})", false},
      {R"({"runways": [{"a": [50.0, 8.5], "b": [50.1, 8.6], "name": 7}]})", false},
      {R"({"runways": [{"a": [50.0, 8.5], "b": [50.1, 8.6], "width": "45"}]})", false},
      {R"({"runways": [{"a": [50.0, 8.5], "b": [50.1, 8.6], "dispB": null}]})", false},
      {R"({"runways": [], "elevFt": "364"})", false},
      {R"({"runways": {}})", false},
      {R"({"runways": [7]})", false},
      {R"({})", false},
      {R"([])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRunwayData(json::parse(c.document)), c.valid) << c.document;
}

TEST(RunwayRevisions, InstalledDataMatchesAnyOrItsOwnRevision) {
  // EDDM with revision 0 and LOWW with no entry both count as not installed. That is why asking
  // for revision 0, which accepts any installed data, still fails for these two.
  const std::map<std::string, std::uint64_t> revisions = {{"EDDF", 7}, {"UZTT", 3}, {"EDDM", 0}};
  EXPECT_EQ(GetRunwayDataRevision(revisions, "EDDF"), 7u);
  // The table has an entry for UZTT only, so the code asked for has to be translated before the
  // lookup.
  EXPECT_EQ(GetRunwayDataRevision(revisions, "UTTT"), 3u);  // a retired code names its airport
  EXPECT_EQ(GetRunwayDataRevision(revisions, "LOWW"), 0u);
  EXPECT_TRUE(RunwayDataMatches(revisions, "EDDF", 0));
  EXPECT_TRUE(RunwayDataMatches(revisions, "EDDF", 7));
  EXPECT_FALSE(RunwayDataMatches(revisions, "EDDF", 8));
  EXPECT_FALSE(RunwayDataMatches(revisions, "EDDM", 0));
  EXPECT_FALSE(RunwayDataMatches(revisions, "LOWW", 0));

  std::lock_guard<std::mutex> lock(stateMutex);
  runwayDataRevisions = revisions;
  // A runway's own revision goes before its airport's: 25C gives 9, 18 has none and falls back to
  // EDDF's 7, and LOWW has neither and gives 0.
  runwayRevisions = {{"EDDF|25C", 9}};
  EXPECT_EQ(GetRunwayRevision("EDDF", "25C"), 9u);
  EXPECT_EQ(GetRunwayRevision("EDDF", "18"), 7u);
  EXPECT_EQ(GetRunwayRevision("LOWW", "29"), 0u);
  // This test has no fixture to reset the globals, so it empties both tables itself; otherwise
  // tests that run later in the same process would find them filled.
  runwayDataRevisions.clear();
  runwayRevisions.clear();
}

}  // namespace

namespace {

// These cases go through the same check as the raw texts above, but are built as json values and
// carry names for the failure output.
TEST(ParseRunwayData, TheRunwayDocumentsShape) {
  using nlohmann::json;
  // One complete runway serves as the good case; the rows below spell out their own runway so that
  // each has a single fault.
  const json runway = {{"name", "07C/25C"}, {"a", {50.03, 8.53}}, {"b", {50.04, 8.58}}, {"width", 45}};
  struct Case {
    const char* name;
    json document;
    bool passes;
  } cases[] = {
      {"good", {{"elevFt", 364}, {"runways", {runway}}}, true},
      {"no runways", {{"runways", json::array()}}, true},
      {"without runways", {{"elevFt", 364}}, false},
      {"elevation a text", {{"elevFt", "364"}, {"runways", json::array()}}, false},
      {"an end of one number", {{"runways", {{{"a", {50.0}}, {"b", {50.0, 8.0}}}}}}, false},
      {"an end of three numbers", {{"runways", {{{"a", {50.0, 8.0, 100}}, {"b", {50.0, 8.0}}}}}}, true},
      {"an end missing", {{"runways", {{{"a", {50.0, 8.0}}}}}}, false},
      {"a name that is a number", {{"runways", {{{"a", {50.0, 8.0}}, {"b", {50.0, 8.0}}, {"name", 7}}}}}, false},
      {"a width that is a text", {{"runways", {{{"a", {50.0, 8.0}}, {"b", {50.0, 8.0}}, {"width", "45"}}}}}, false},
      {"a runway that is a text", {{"runways", {"07C"}}}, false},
      {"not an object", json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseRunwayData(c.document), c.passes);
  }
}

}  // namespace
