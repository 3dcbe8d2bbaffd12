// The service's taxi network and standard routes as the worker reads them:
// what is taken, what is left out and counted, and which replies are bad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/standard_routes_reader.h"
#include "service/taxi_network_reader.h"

namespace {

using nlohmann::json;

// Hands the reader 42 as the time of receipt, which the first test looks for in `receivedAt`. A
// caller that passes no `cleanup` has its counts go to a local that is dropped on return.
TaxiNetwork ReadNetwork(const json& document, TaxiNetworkCleanup* cleanup = nullptr) {
  TaxiNetworkCleanup local;
  return ReadTaxiNetwork(document, 42, cleanup ? *cleanup : local);
}

// One document holds a case per entry. Edges 1, 2 and 5 can be used; the others name a node that
// is not there, have no id, repeat id 1, or have the id 4.5. A change here shifts the counts of
// the first test, while the off-the-earth test works on a copy with its own edges.
const json kNetwork = json::parse(R"({
  "available": true, "pubRev": "p1", "geom": "revadirid", "geomRev": "g1", "esStale": false,
  "nodes": {"A": [50.0, 8.0], "B": [50.001, 8.0], "C": [50.002, 8.001, 3], "short": [50.0], "text": "x"},
  "holdNodes": ["A", 5, "B"], "hiddenNodes": ["C", null],
  "na": {"k1": [1, 2.5, 3, "4"], "k2": "not a list"},
  "edges": [
    {"id": 1, "a": "A", "b": "B", "name": "N", "rwy": false, "shape": [[50.0005, 8.0], "skip", [1]]},
    {"id": 2, "a": "B", "b": "C", "cseg": "yes"},
    {"id": 3, "a": "B", "b": "missing"},
    {"a": "A", "b": "C"},
    {"id": 1, "a": "A", "b": "C"},
    {"id": 4.5, "a": "A", "b": "C"},
    {"id": 5, "a": "A", "b": "C", "rwy": true, "cseg": 0}
  ]})");

TEST(ReadTaxiNetwork, TakesWhatARouteCanRunOnAndCountsTheRest) {
  TaxiNetworkCleanup cleanup;
  const TaxiNetwork network = ReadNetwork(kNetwork, &cleanup);
  EXPECT_TRUE(network.available);
  EXPECT_EQ(network.pubRev, "p1");
  EXPECT_TRUE(network.esFrame);
  EXPECT_EQ(network.geomRev, "g1");
  EXPECT_EQ(network.receivedAt, 42);
  // Five entries give three nodes: "short" has a single coordinate and "text" is no list. The
  // third number of C does no harm.
  EXPECT_EQ(network.nodes.size(), 3u) << "entries of fewer than two coordinates are skipped";
  // Members that are not strings, the 5 here and the null among the hidden nodes, are skipped one
  // by one and do not spoil the set.
  EXPECT_EQ(network.holdNodes, (std::unordered_set<std::string>{"A", "B"}));
  EXPECT_EQ(network.hiddenNodes, (std::unordered_set<std::string>{"C"}));
  // Only whole numbers stay, so 2.5 and "4" go. A value that is no list, as under "k2", leaves no
  // key behind, not even one with an empty set.
  EXPECT_EQ(network.na.at("k1"), (std::unordered_set<std::int32_t>{1, 3}));
  EXPECT_EQ(network.na.count("k2"), 0u);

  // Seven edges come in and each is either kept or counted once below: 3 kept + 1 without a node +
  // 2 without an id + 1 repeated = 7.
  ASSERT_EQ(network.edges.size(), 3u);
  const TaxiEdge& first = network.edges[0];
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(first.name, "N");
  ASSERT_EQ(first.points.size(), 3u) << "a, the shape's usable point, b";
  EXPECT_EQ(first.points[1], (LatLon{50.0005, 8.0}));
  // `cseg` is read loosely, so "yes" is true and the number 0 further down is false. `rwy` is
  // strict: a 1 there makes the whole reply bad.
  EXPECT_TRUE(network.edges[1].cseg) << "a string counts as a curve";
  EXPECT_EQ(network.edges[2].id, 5);
  EXPECT_TRUE(network.edges[2].rwy);
  EXPECT_FALSE(network.edges[2].cseg);

  EXPECT_EQ(cleanup.edgesWithoutNode, 1);
  EXPECT_EQ(cleanup.edgesWithoutId, 2) << "no id, and a fractional one";
  EXPECT_EQ(cleanup.repeatedIds, 1) << "the first edge of an id stays";
  // Counts of zero are left out of the text, so it says nothing here about points off the earth,
  // although the shape entries "skip" and [1] were passed over: those are not counted.
  EXPECT_EQ(cleanup.Describe(),
            "2 edge(s) without a usable id, 1 edge(s) naming a node the network lacks, 1 edge(s) repeating an earlier id");
}

// A shape point off the earth goes alone: its edge keeps its ends and its
// other points. A node off the earth takes its edges with it.
TEST(ReadTaxiNetwork, AShapePointOffTheEarthGoesAloneAndANodeOffTheEarthWithItsEdges) {
  json document = kNetwork;
  // Latitude 95 lies beyond the pole, so B is dropped, and edge 2, which names it, is later
  // counted as naming a node the network lacks.
  document["nodes"]["B"] = {95.0, 8.0};
  document["edges"] = json::array(
      {{{"id", 1}, {"a", "A"}, {"b", "C"}, {"shape", {{50.001, 8.0}, {50.0, 1e300}, {-91.0, 8.0}, {50.0015, 8.0005}}}},
       {{"id", 2}, {"a", "A"}, {"b", "B"}},
       {{"id", 3}, {"a", "A"}, {"b", "C"}, {"shape", {{50.0, 181.0}}}}});
  TaxiNetworkCleanup cleanup;
  const TaxiNetwork network = ReadNetwork(document, &cleanup);
  ASSERT_EQ(network.edges.size(), 2u);
  EXPECT_EQ(network.edges[0].id, 1);
  // The longitude 1e300 and the latitude -91 are taken out. The remaining shape points keep their
  // order between the positions of A and C.
  EXPECT_EQ(network.edges[0].points,
            (std::vector<LatLon>{{50.0, 8.0}, {50.001, 8.0}, {50.0015, 8.0005}, {50.002, 8.001}}));
  EXPECT_EQ(network.edges[1].id, 3);
  // The only shape point has longitude 181, so the edge is left as a straight line between its two
  // ends.
  EXPECT_EQ(network.edges[1].points, (std::vector<LatLon>{{50.0, 8.0}, {50.002, 8.001}}));
  // Node B, two shape points of edge 1 and one of edge 3: 1 + 2 + 1 = 4.
  EXPECT_EQ(cleanup.badPositions, 4);
  EXPECT_EQ(cleanup.edgesWithoutNode, 1);
  EXPECT_EQ(cleanup.Describe(), "1 edge(s) naming a node the network lacks, 4 point(s) off the earth");
}

TEST(ReadTaxiNetwork, AnUnavailableNetworkKeepsItsRevisionsOnly) {
  // The node is well formed and `edges` is a string. As `available` is false, neither is taken
  // over and the string does not make the reply bad.
  const TaxiNetwork network = ReadNetwork(json::parse(R"({"available": false, "pubRev": "p9", "geom": 5, "esStale": 1,
                                                 "nodes": {"A": [50, 8]}, "edges": "ignored"})"));
  EXPECT_FALSE(network.available);
  EXPECT_EQ(network.pubRev, "p9");
  EXPECT_EQ(network.geom, "") << "taken only as a string";
  EXPECT_TRUE(network.esStale) << "a number other than 0";
  EXPECT_TRUE(network.nodes.empty() && network.edges.empty());
  // A string does not count as true here, unlike for `cseg`.
  EXPECT_FALSE(ReadNetwork(json::parse(R"({"esStale": "yes"})")).esStale);
  // Without the member, a network counts as unavailable; that is no error.
  EXPECT_FALSE(ReadNetwork(json::object()).available);
}

TEST(ReadTaxiNetwork, AMemberOfTheWrongTypeMakesTheWholeReplyBad) {
  // Each text has one fault, and the edge texts come with a usable node A so that the edge's own
  // member is what is refused. The limits are narrow: an id of "1" throws while 4.5 is only
  // counted, and a `pubRev` of 5 throws while a `geom` of 5 is read as empty.
  const char* bad[] = {
      R"([1, 2])",
      R"({"available": "yes"})",
      R"({"available": true, "pubRev": 5})",
      R"({"available": true, "nodes": {"A": ["50", 8]}})",
      R"({"available": true, "nodes": {"A": [true, 8]}})",
      R"({"available": true, "edges": [5]})",
      R"({"available": true, "nodes": {"A": [50, 8]}, "edges": [{"id": "1", "a": "A", "b": "A"}]})",
      R"({"available": true, "nodes": {"A": [50, 8]}, "edges": [{"id": 1, "a": 7, "b": "A"}]})",
      R"({"available": true, "nodes": {"A": [50, 8]}, "edges": [{"id": 1, "a": "A", "b": "A", "name": null}]})",
      R"({"available": true, "nodes": {"A": [50, 8]}, "edges": [{"id": 1, "a": "A", "b": "A", "rwy": 1}]})",
      R"({"available": true, "nodes": {"A": [50, 8]}, "edges": [{"id": 1, "a": "A", "b": "A", "shape": [["x", 1]]}]})",
  };
  for (const char* text : bad) {
    // The texts must be valid JSON themselves: `json::parse` runs inside the macro and its errors
    // derive from `json::exception` as well, so a typo would pass for the expected refusal.
    EXPECT_THROW(ReadNetwork(json::parse(text)), json::exception) << text;
  }
}

// Takes the body as text because the reader does the parsing and reports a bad body in the set,
// not by an exception. "net-rev" stands for the network's revision and shows up in `pubRev` when
// the body has none.
FtgStandardRouteSet ReadRoutes(const std::string& body) {
  FtgStandardRouteSet set;
  ReadStandardRoutes(body, "net-rev", set);
  return set;
}

TEST(ReadStandardRoutes, KeepsHealthyRoutesAndExplainsTheFirstUnhealthyOne) {
  const FtgStandardRouteSet set = ReadRoutes(R"({"pubRev": "p1", "routes": [
      {"id": 1, "health": "ok", "name": "DEP 22", "dir": "dep", "endkind": "bar", "endbar": "A-22",
       "rwys": ["22", 5, "04L"], "nodes": ["1", "2", 3], "exitbars": ["A-22", null], "cap": [43.1, -77.6, 5]},
      {"id": 2, "health": "stale", "name": "ARR 04", "why": "moved"},
      {"id": 3, "health": "broken"},
      {"id": 4, "health": "ok", "nodes": ["1"]},
      {"id": -1, "health": "ok", "nodes": ["1", "2"]},
      {"id": 6.9, "health": "ok", "nodes": ["1", "2"], "cap": [43.1, "x"]},
      {"id": true, "health": "ok", "nodes": ["1", "2"]}]})");
  EXPECT_EQ(set.pubRev, "p1");
  EXPECT_EQ(set.totalRoutes, 7);
  // Dropped are the stale route, the broken one, the one with a single node and the one with id
  // -1; ids 1, 6.9 and true stay.
  EXPECT_EQ(set.droppedRoutes, 4);
  // Made of the name and the `why` of route 2. The broken route after it does not replace the
  // text.
  EXPECT_EQ(set.message, "ARR 04: moved");
  ASSERT_EQ(set.routes.size(), 3u);
  const FtgStandardRoute& first = set.routes[0];
  EXPECT_EQ(first.name, "DEP 22");
  EXPECT_EQ(first.dir, "dep");
  EXPECT_EQ(first.endbar, "A-22");
  // The number 5 between the two strings is skipped, as are the 3 in `nodes` and the null in
  // `exitbars`.
  EXPECT_EQ(first.rwys.size(), 2u);
  EXPECT_EQ(first.nodes, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(first.exitbars, (std::vector<std::string>{"A-22"}));
  EXPECT_TRUE(first.hasCap);
  EXPECT_EQ(first.cap, (LatLon{43.1, -77.6}));
  // The taxi network reader, by contrast, leaves out an edge with a fractional id.
  EXPECT_EQ(set.routes[1].id, 6) << "a fraction is cut off";
  // A `cap` with a coordinate that is no number costs the route its cap only, not its place in the
  // list.
  EXPECT_FALSE(set.routes[1].hasCap);
  EXPECT_EQ(set.routes[1].dir, "any");
  EXPECT_EQ(set.routes[1].endkind, "node");
  // The first route has id 1 too, and both stay: ids are not checked for repeats here.
  EXPECT_EQ(set.routes[2].id, 1) << "a boolean id counts as 1";
}

TEST(ReadStandardRoutes, AnUnhealthyRouteWithoutNameOrReasonGetsTheDefaults) {
  // A route without `health` counts as unhealthy, and the text then falls back on a default for
  // the name and one for the reason.
  EXPECT_EQ(ReadRoutes(R"({"routes": [{"id": 1}]})").message,
            "a route: the map moved under it - redraw it in the route editor");
  const FtgStandardRouteSet empty = ReadRoutes(R"({"routes": []})");
  EXPECT_EQ(empty.pubRev, "net-rev") << "the network's revision by default";
  EXPECT_EQ(empty.totalRoutes, 0);
  EXPECT_EQ(empty.message, "");
  EXPECT_EQ(ReadRoutes(R"({"routes": {}})").totalRoutes, 0);
}

TEST(ReadStandardRoutes, AListThatDoesNotParseKeepsNoRoutes) {
  // The last body has a good list but a null `pubRev`. Null is a wrong type, not a missing member,
  // so the network's revision does not step in.
  for (const char* body : {"not json", "[]", R"({"pubRev": 5})", R"({"pubRev": null, "routes": []})"}) {
    const FtgStandardRouteSet set = ReadRoutes(body);
    EXPECT_TRUE(set.routes.empty()) << body;
    EXPECT_EQ(set.message, kStandardRoutesDidNotParse) << body;
  }
}

// An entry that cannot be read is dropped alone, counted as malformed and
// described once; the good ones around it are kept.
TEST(ReadStandardRoutes, AMalformedEntryIsDroppedAndTheOthersKept) {
  // Stands on both sides of the tested entry, to show that reading goes on after it.
  const char* good = R"({"id": 1, "health": "ok", "nodes": ["1", "2"]})";
  struct Case {
    const char* entry;
    const char* note;  // the start of the note
  } cases[] = {
      {R"({"id": "x", "name": null, "nodes": "abc"})", "entry 2: [json.exception.type_error.302] "},
      {R"({"id": "x", "health": "ok", "nodes": ["1", "2"]})", "entry 2: [json.exception.type_error.302] "},
      {"7", "entry 2: [json.exception.type_error.302] a route must be an object"},
      {R"({"id": 2, "health": "ok", "nodes": ["1", "2"], "name": 3})", "entry 2: "},
      {R"({"id": 2, "health": 5})", "entry 2: "},
      {R"({"id": 2, "health": "stale", "why": ["x"]})", "entry 2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const FtgStandardRouteSet set =
        ReadRoutes(std::string(R"({"pubRev": "p1", "routes": [)") + good + ", " + c.entry + ", " + good + "]}");
    // A malformed entry counts as dropped but not as unhealthy, so it goes into `malformedNote`
    // and leaves `message` empty.
    EXPECT_EQ(set.message, "");
    EXPECT_EQ(set.totalRoutes, 3);
    EXPECT_EQ(set.droppedRoutes, 1);
    EXPECT_EQ(set.malformedRoutes, 1);
    EXPECT_EQ(set.routes.size(), 2u);
    // `rfind` from position 0 can match only at the very start, which makes this a prefix test;
    // the rest of the note is left open.
    EXPECT_EQ(set.malformedNote.rfind(c.note, 0), 0u) << set.malformedNote;
  }
  // The 7 and the numeric `health` are malformed, while "x" is a readable but unhealthy state: 3
  // dropped, 2 of them malformed.
  const FtgStandardRouteSet two = ReadRoutes(R"({"routes": [7, {"health": "x"}, {"health": 5}]})");
  EXPECT_EQ(two.totalRoutes, 3);
  EXPECT_EQ(two.droppedRoutes, 3);
  EXPECT_EQ(two.malformedRoutes, 2);
  EXPECT_EQ(two.malformedNote.rfind("entry 1: ", 0), 0u) << "the first one is described";
}

}  // namespace
