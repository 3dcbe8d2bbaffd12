// Reading the service's FTG state document: what a full document gives, the
// members a wrong type only skips, the ones it refuses the document for, and
// the shape check of a fetched document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "service/ftg_state_reader.h"

namespace {

using nlohmann::json;

// The text members of the first session all differ, so a value that lands in the wrong field fails
// the comparison.
TEST(ParseFtgState, ReadsEveryMemberOfAFullDocument) {
  const json document = json::parse(R"({
    "available": false, "rev": "r7", "esGeom": "g3",
    "sessions": {"DLH1": {"by": "EDDF_TWR", "ho": "EDDF_GND", "stop": "stop", "plat": "p", "pub": "q",
                          "disc": true, "orphan": true},
                 "BAW2": {}},
    "scenery": {"DLH1": "s1"},
    "atcs": ["EDDF_TWR", "EDDF_GND"],
    "requests": ["AFR3"], "active": ["DLH1", "BAW2"], "declined": ["UAL4"],
    "reqBy": {"AFR3": "EDDF_TWR"},
    "greens": {"12": true, "40": true},
    "routes": {"DLH1": [1, 2, 3]},
    "ends": {"DLH1": 420.5, "BAW2": 7}
  })");
  const FtgServerState state = ParseFtgState(document);
  EXPECT_FALSE(state.available);
  EXPECT_EQ(state.rev, "r7");
  EXPECT_EQ(state.esGeom, "g3");
  ASSERT_EQ(state.sessions.size(), 2u);
  EXPECT_EQ(state.sessions.at("DLH1"), (FtgSession{"EDDF_TWR", "EDDF_GND", "stop", "p", "q", true, true}));
  // An empty object still makes a session, with every field at its default.
  EXPECT_EQ(state.sessions.at("BAW2"), FtgSession{});
  EXPECT_EQ(state.scenery.at("DLH1"), "s1");
  EXPECT_EQ(state.atcs, (std::vector<std::string>{"EDDF_TWR", "EDDF_GND"}));
  EXPECT_EQ(state.requests, std::vector<std::string>{"AFR3"});
  EXPECT_EQ(state.active, (std::vector<std::string>{"DLH1", "BAW2"}));
  EXPECT_EQ(state.declined, std::vector<std::string>{"UAL4"});
  EXPECT_EQ(state.reqBy.at("AFR3"), "EDDF_TWR");
  // The keys are text in the document and become numbers here.
  EXPECT_EQ(state.greens, (std::unordered_set<std::int32_t>{12, 40}));
  EXPECT_EQ(state.routes.at("DLH1"), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(state.ends.at("DLH1"), 420.5);
  EXPECT_DOUBLE_EQ(state.ends.at("BAW2"), 7.0);
}

TEST(ParseFtgState, SkipsMembersOfAWrongTypeItCanDoWithout) {
  struct Case {
    const char* document;
    std::function<void(const FtgServerState&)> check;
  };
  // Each document comes with its own check, as each touches other members. In the `greens` case
  // only a boolean true counts, so "13" and "9" stay out. The 0 in the result stems from the true
  // keys that are no 32-bit number, "x" and "99999999999": they add no other value and do not
  // throw.
  const std::vector<Case> cases = {
      {R"({})", [](const FtgServerState& s) { EXPECT_EQ(s, FtgServerState{}); }},
      {R"({"rev": 5, "esGeom": null})",
       [](const FtgServerState& s) { EXPECT_TRUE(s.rev.empty() && s.esGeom.empty()); }},
      {R"({"greens": {"12": true, "13": false, "x": true, "9": "true", "99999999999": true}})",
       [](const FtgServerState& s) { EXPECT_EQ(s.greens, (std::unordered_set<std::int32_t>{12, 0})); }},
      {R"({"routes": {"A": [3, "x", 4.5, 7, 5000000000, -2], "B": 9, "C": null, "D": "x"}})",
       [](const FtgServerState& s) {
         // "x" is no number, 4.5 is no whole one, and 5000000000 is above the 32-bit limit of
         // 2147483647. The others keep their order.
         EXPECT_EQ(s.routes.at("A"), (std::vector<std::int32_t>{3, 7, -2}));
         // A bare number is read as a route of one element.
         EXPECT_EQ(s.routes.at("B"), std::vector<std::int32_t>{9});
         // Null and a string give an empty route, but the airport or callsign key stays, otherwise
         // `at` would throw.
         EXPECT_TRUE(s.routes.at("C").empty());
         EXPECT_TRUE(s.routes.at("D").empty());
       }},
      {R"({"ends": {"A": "1", "B": true, "C": -3}, "scenery": {"A": 1, "B": "b"}, "reqBy": {"A": [], "B": "x"}})",
       [](const FtgServerState& s) {
         // Neither the string "1" nor true is taken as a number; a negative one is.
         EXPECT_EQ(s.ends.size(), 1u);
         EXPECT_DOUBLE_EQ(s.ends.at("C"), -3.0);
         // A wrong type costs only its own entry, not the whole map.
         EXPECT_EQ(s.scenery, (std::unordered_map<std::string, std::string>{{"B", "b"}}));
         EXPECT_EQ(s.reqBy, (std::unordered_map<std::string, std::string>{{"B", "x"}}));
       }},
      {R"({"sessions": {"A": {"ho": 5, "stop": false}}, "atcs": "EDDF_TWR", "requests": null})",
       [](const FtgServerState& s) {
         // `ho` and `stop` may have a wrong type and are then left empty. The other session
         // members are strict, as the next test shows.
         EXPECT_EQ(s.sessions.at("A"), FtgSession{});
         // `atcs` may be something other than a list, yet a list with a member that is no string
         // is refused. For `requests` null reads as empty, while a string is refused.
         EXPECT_TRUE(s.atcs.empty());
         EXPECT_TRUE(s.requests.empty());
       }},
      {R"({"sessions": [], "greens": [], "routes": 4, "ends": "x"})",
       [](const FtgServerState& s) { EXPECT_EQ(s, FtgServerState{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    FtgServerState state;
    // The assert ends the test at the first document that throws, since the check would otherwise
    // look at a state that was never filled.
    ASSERT_NO_THROW(state = ParseFtgState(json::parse(c.document)));
    c.check(state);
  }
}

TEST(ParseFtgState, RefusesADocumentWithAWrongTypeItCannotDoWithout) {
  // Strict are `available`, the session itself with its `by`, `plat`, `pub`, `disc` and `orphan`,
  // and the members of the callsign lists. One wrong value among them refuses the whole document,
  // even next to good ones, as in ["A", 5].
  for (const char* document : {
           R"([])",
           R"("state")",
           R"({"available": "yes"})",
           R"({"available": null})",
           R"({"sessions": {"A": "running"}})",
           R"({"sessions": {"A": {"by": 5}}})",
           R"({"sessions": {"A": {"plat": null}}})",
           R"({"sessions": {"A": {"pub": []}}})",
           R"({"sessions": {"A": {"disc": "true"}}})",
           R"({"sessions": {"A": {"orphan": 1}}})",
           R"({"requests": ["A", 5]})",
           R"({"requests": "A"})",
           R"({"active": {"x": "A"}})",
           R"({"declined": [null]})",
           R"({"atcs": ["A", {}]})",
       }) {
    EXPECT_THROW(ParseFtgState(json::parse(document)), json::exception) << document;
  }
}

// The check answers with a bool and does not throw. It is stricter than `ParseFtgState` in places:
// `requests` and `active` must be there as lists, and a `rev` of 5 or a list for `greens` is
// refused, which the parser merely skips.
TEST(ValidateFtgState, ChecksTheShapeOfAFetchedDocument) {
  struct Case {
    const char* document;
    bool valid;
  };
  // The second document marks how far the check goes: `greens` and `routes` must be objects, but
  // their values may be odd, a numeric `ho` passes, a null `rev` passes and unknown members are
  // ignored. Most refused documents are the smallest valid one with a single thing wrong.
  for (const Case& c : std::vector<Case>{
           {R"({"requests": [], "active": []})", true},
           {R"({"requests": ["A"], "active": ["B"], "declined": [], "atcs": ["C"], "rev": null, "esGeom": "g",
               "available": false, "sessions": {"B": {"by": "X", "disc": false, "ho": 4}}, "scenery": {},
               "reqBy": {}, "greens": {"1": "odd"}, "routes": {"B": "odd"}, "ends": {}, "other": 1})",
            true},
           {R"([])", false},
           {R"({"active": []})", false},
           {R"({"requests": []})", false},
           {R"({"requests": null, "active": []})", false},
           {R"({"requests": [1], "active": []})", false},
           {R"({"requests": [], "active": [], "declined": "A"})", false},
           {R"({"requests": [], "active": [], "atcs": [null]})", false},
           {R"({"requests": [], "active": [], "rev": 5})", false},
           {R"({"requests": [], "active": [], "esGeom": {}})", false},
           {R"({"requests": [], "active": [], "available": "true"})", false},
           {R"({"requests": [], "active": [], "greens": []})", false},
           {R"({"requests": [], "active": [], "ends": 1})", false},
           {R"({"requests": [], "active": [], "sessions": {"A": []}})", false},
           {R"({"requests": [], "active": [], "sessions": {"A": {"pub": 1}}})", false},
           {R"({"requests": [], "active": [], "sessions": {"A": {"disc": "x"}}})", false},
       }) {
    EXPECT_EQ(ValidateFtgState(json::parse(c.document)), c.valid) << c.document;
  }
}

}  // namespace
