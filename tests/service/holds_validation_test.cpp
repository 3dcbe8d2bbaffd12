// The shape check an airport-map document must pass before it replaces the
// held one.
#include "service/holds_validation.h"

#include <gtest/gtest.h>

#include "map_samples.h"

namespace {

using nlohmann::json;

// Wraps a single item as the whole holds list, so a row built with it can fail only through that
// item. The explicit json::array keeps the list a list: bare braces around a text and a value
// could be read as a key and its member.
json Holds(const json& item) { return {{"holds", json::array({item})}}; }

// The rules differ by place, and the rows come in pairs to pin that. The number 1 as lvp fails at
// the top but passes inside a hold, where true fails; a hold needs nodes while a leadOut row does
// not; a text as excl fails in leadOn and passes in a hold. Tightening one place must not tighten
// the other.
TEST(ValidateHoldsMap, ChecksEachKnownMemberWhereItIsPresent) {
  // Braces decide the shape in these rows: {{"id", "L1"}} is an object, and one more pair around
  // it makes a list holding that object.
  struct Case {
    const char* name;
    json document;
    bool passes;
  } cases[] = {
      {"no stop bars", {{"holds", json::array()}}, true},
      {"not an object", json::array(), false},
      {"without holds", {{"leadOn", json::array()}}, false},
      {"holds an object", {{"holds", json::object()}}, false},
      {"lvp a number at the top", {{"holds", json::array()}, {"lvp", 1}}, false},
      {"lvp a number in an item", Holds({{"nodes", Nodes()}, {"lvp", 1}}), true},
      {"lvp a boolean in an item", Holds({{"nodes", Nodes()}, {"lvp", true}}), false},
      {"stale an integer", {{"holds", json::array()}, {"esView", {{"stale", 1}}}}, true},
      {"stale a boolean", {{"holds", json::array()}, {"esView", {{"stale", true}}}}, false},
      {"stale a fraction", {{"holds", json::array()}, {"esView", {{"stale", 0.5}}}}, false},
      {"esView a text", {{"holds", json::array()}, {"esView", "x"}}, true},
      {"a hold without nodes", Holds({{"id", "B1"}}), false},
      {"a lead-off row without nodes", {{"holds", json::array()}, {"leadOut", {{{"id", "L1"}}}}}, true},
      {"mixed point forms", Holds({{"nodes", {{50.1, 8.6}, {{"lat", 50.2}, {"lon", 8.7}}}}}), true},
      {"a point of one number", Holds({{"nodes", {{50.1}}}}), false},
      {"a point without lon", Holds({{"nodes", {{{"lat", 50.2}}}}}), false},
      {"a point that is a text", Holds({{"nodes", {"50.1,8.6"}}}), false},
      {"a coordinate that is a text", Holds({{"nodes", {{"50.1", 8.6}}}}), false},
      {"no points", Holds({{"nodes", json::array()}}), true},
      {"a runway that is a number", Holds({{"nodes", Nodes()}, {"runways", {"25C", 7}}}), false},
      {"no runways", Holds({{"nodes", Nodes()}, {"runways", json::array()}}), true},
      {"runways a text", Holds({{"nodes", Nodes()}, {"runways", "25C"}}), false},
      {"excl a text in a lead-on line", {{"holds", json::array()}, {"leadOn", {{{"excl", "yes"}}}}}, false},
      {"excl a text in a hold", Holds({{"nodes", Nodes()}, {"excl", "yes"}}), true},
      {"an item that is a text", {{"holds", {"B1"}}}, false},
      {"an id that is a number", Holds({{"nodes", Nodes()}, {"id", 1}}), false},
      {"face a text", Holds({{"nodes", Nodes()}, {"face", "N"}}), false},
      {"noentry a number", Holds({{"nodes", Nodes()}, {"noentry", 1}}), false},
      {"lights of a lead-on line bad", {{"holds", json::array()}, {"leadOn", {{{"lights", {{1}}}}}}}, false},
      {"pts of an anchor bad", {{"holds", json::array()}, {"relAnchors", {{{"pts", {"x"}}}}}}, false},
      {"relAnchors an object", {{"holds", json::array()}, {"relAnchors", json::object()}}, false},
      {"unknown members", Holds({{"nodes", Nodes()}, {"colour", 3}, {"extra", {1, 2}}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed row does not stop the loop, and the dump shows the document as the braces really
    // built it.
    EXPECT_EQ(ValidateHoldsMap(c.document), c.passes) << c.document.dump();
  }
}

// Counterweight to the refusals above: a rule made too strict for these fuller maps fails here.
TEST(ValidateHoldsMap, AcceptsTheSampleAirports) {
  for (const char* airport : {"KROC", "LZIB"}) {
    SCOPED_TRACE(airport);
    EXPECT_TRUE(ValidateHoldsMap(SampleHolds(airport)));
  }
}

}  // namespace
