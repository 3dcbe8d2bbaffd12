// The small readers of the service's replies and the runway document.
#include "service/reply_readers.h"

#include <gtest/gtest.h>

#include <mutex>

#include "state/keys.h"
#include "state/shared_state.h"

namespace {

using nlohmann::json;


// The list is taken whole or not at all: with {1, "x"} between two good pairs the result is empty,
// not the two pairs around it. A single point gives an empty list as well, and numbers after the
// second of an entry are ignored.
TEST(ReadPointList, TakesPairsOnlyWhenEveryElementIsOne) {
  struct Case {
    const char* name;
    // Nested braces build a JSON array, unless each element is a pair that starts with a string,
    // which makes an object. So {{"a", 1}} is {"a": 1}, the row that is not an array.
    json value;
    std::vector<LatLon> points;
  } cases[] = {
      {"one point", {{1, 2}}, {}},
      {"two points", {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}},
      {"a bad middle point", {{1, 2}, {1, "x"}, {3, 4}}, {}},
      {"extra entries", {{1, 2, 9}, {3, 4, 9}}, {{1, 2}, {3, 4}}},
      {"objects", {{{"lat", 1}, {"lon", 2}}, {{"lat", 3}, {"lon", 4}}}, {}},
      {"not an array", {{"a", 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadPointList(c.value), c.points);
  }
}

TEST(ReadLatLon, AnArrayOrAnObjectWithNumbers) {
  LatLon point{9, 9};
  EXPECT_TRUE(ReadLatLon(json::parse("[50.03, 8.57]"), point));
  EXPECT_EQ(point, (LatLon{50.03, 8.57}));
  // Emptied so that the object form cannot pass on the values the array form left behind.
  point = {};
  EXPECT_TRUE(ReadLatLon(json::parse(R"({"lat": 50.03, "lon": 8.57})"), point));
  EXPECT_EQ(point, (LatLon{50.03, 8.57}));
  for (const char* bad : {"[50.03]", R"({"lat": 50.03})", R"({"lat": "50", "lon": 8})", "\"50,8\"", "null"}) {
    SCOPED_TRACE(bad);
    // A reader that stored the latitude before it missed the longitude would leave 50.03 here for
    // "[50.03]".
    LatLon untouched{1, 2};
    EXPECT_FALSE(ReadLatLon(json::parse(bad), untouched));
    EXPECT_EQ(untouched, (LatLon{1, 2}));
  }
}

TEST(ReadRangedNumber, StoresOnlyNumbersWithinTheBounds) {
  struct Case {
    json params;
    // 1.0 is the value the target starts with, so it stands for "left alone". Both bounds belong
    // to the range, and 0.19 is ignored, not raised to 0.2.
    double expected;
  } cases[] = {
      {{{"closeMs", 0.2}}, 0.2},  {{{"closeMs", 5}}, 5.0},      {{{"closeMs", 0.19}}, 1.0},
      {{{"closeMs", "1.0"}}, 1.0}, {{{"closeMs", nullptr}}, 1.0}, {json::array(), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    double target = 1.0;
    ReadRangedNumber(c.params, target, "closeMs", 0.2, 5.0);
    EXPECT_DOUBLE_EQ(target, c.expected);
  }
}

// Zero is a valid reading, so -1 marks a missing or unusable one: -5 gives -1, not -5. A document
// that is no object is answered the same way and does not throw.
TEST(ReadNonNegativeNumber, MinusOneForAnythingElse) {
  const json value = {{"a", 3}, {"b", -5}, {"c", "3"}, {"d", 0}};
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(value, "a"), 3.0);
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(value, "b"), -1.0);
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(value, "c"), -1.0);
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(value, "d"), 0.0);
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(value, "e"), -1.0);
  EXPECT_DOUBLE_EQ(ReadNonNegativeNumber(json(4), "a"), -1.0);
}

TEST(ReadInopKeys, NamesOfAnArrayOrTheMembersNotFalse) {
  std::unordered_set<std::string> keys;
  // In an object each value other than false counts, so B3 with 1 is listed and B2 is not.
  ReadInopKeys(keys, {{"inop", {{"B1", true}, {"B2", false}, {"B3", 1}}}}, "EDDF");
  EXPECT_EQ(keys, (std::unordered_set<std::string>{MakeCompositeKey("EDDF", "B1"), MakeCompositeKey("EDDF", "B3")}));
  keys.clear();
  // In an array the strings are the names; the number 2 is skipped.
  ReadInopKeys(keys, {{"inop", {"B1", 2}}}, "EDDF");
  EXPECT_EQ(keys, (std::unordered_set<std::string>{MakeCompositeKey("EDDF", "B1")}));
  keys.clear();
  ReadInopKeys(keys, {{"inop", "B1"}}, "EDDF");
  ReadInopKeys(keys, json::array({"inop"}), "EDDF");
  EXPECT_TRUE(keys.empty());
}

// A line needs two points, so B2, B3, L3 and L4 leave no entry. A lead may be an object with "pts"
// or a bare list of points.
TEST(ReadEsView, IdsLeadsAndTheStaleMark) {
  const json document = json::parse(R"({"esView": {
      "stale": 1,
      "ids": {"B1": [[1, 2], [3, 4]], "B2": [[1, 2]], "B3": "x"},
      "lead": {"L1": {"pts": [[1, 2], [3, 4]], "s1": -5, "s2": 7},
               "L2": [[5, 6], [7, 8]],
               "L3": {"s1": 3},
               "L4": {"pts": [[1, 2]]}}}})");
  EsViewTables tables;
  ReadEsView(tables, document, "EDDF");
  EXPECT_EQ(tables.staleAirports, (std::unordered_set<std::string>{"EDDF"}));
  ASSERT_EQ(tables.idPoints.size(), 1u);
  EXPECT_EQ(tables.idPoints.at(MakeCompositeKey("EDDF", "B1")), (std::vector<LatLon>{{1, 2}, {3, 4}}));
  ASSERT_EQ(tables.leads.size(), 2u);
  const EsViewLead& l1 = tables.leads.at(MakeCompositeKey("EDDF", "L1"));
  EXPECT_EQ(l1.points, (std::vector<LatLon>{{1, 2}, {3, 4}}));
  // The -5 is out of range and reads as -1, the same value L2 gets for having no s1 at all.
  EXPECT_DOUBLE_EQ(l1.s1, -1.0);
  EXPECT_DOUBLE_EQ(l1.s2, 7.0);
  EXPECT_DOUBLE_EQ(tables.leads.at(MakeCompositeKey("EDDF", "L2")).s1, -1.0);
}

TEST(ReadEsView, AStaleMarkOfAnotherTypeIsNotAnError) {
  for (const char* stale : {"0", "false", "\"yes\"", "0.5", "[1]", "null", "18446744073709551615", "true"}) {
    SCOPED_TRACE(stale);
    EsViewTables tables;
    EXPECT_NO_THROW(ReadEsView(tables, json{{"esView", {{"stale", json::parse(stale)}}}}, "EDDF"));
    // The large number is 2^64 - 1, which fits only an unsigned 64-bit integer; it has to count as
    // a set mark without a failed conversion. The fraction 0.5 does not count.
    const bool marked = std::string(stale) == "true" || std::string(stale) == "18446744073709551615";
    EXPECT_EQ(tables.staleAirports.count("EDDF"), marked ? 1u : 0u);
  }
}

TEST(IsActiveAirport, ComparesCurrentCodes) {
  std::lock_guard<std::mutex> lock(stateMutex);
  // The list is shared by the whole program, so its content is put back at the end. EXPECT checks
  // do not leave the test, so that last step is reached even after a failure.
  const std::vector<std::string> saved = activeAirports;
  activeAirports = {"EDDF", "UTSB"};
  EXPECT_TRUE(IsActiveAirport("EDDF"));
  EXPECT_TRUE(IsActiveAirport("UZSB"));  // listed under its retired code
  EXPECT_FALSE(IsActiveAirport("eddf"));
  EXPECT_FALSE(IsActiveAirport("EDDK"));
  activeAirports.clear();
  EXPECT_FALSE(IsActiveAirport("EDDF"));
  activeAirports = saved;
}

}  // namespace
