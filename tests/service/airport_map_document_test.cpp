// The airport-map document read into the records of a pass.
#include "service/airport_map_document.h"

#include <gtest/gtest.h>

#include "map_samples.h"
#include "service/holds_validation.h"
#include "state/keys.h"

namespace {

using nlohmann::json;

// The pass keeps its sets of names as composite keys, so equal ids at two airports stay apart.
std::string Key(const std::string& name) { return MakeCompositeKey("EDDF", name); }


// The smallest hold that is read as a bar: an id and two nodes. Members of extra are added, and
// replace those of the same name.
json Bar(const std::string& id, json extra = json::object()) {
  json item = {{"id", id}, {"nodes", Nodes()}};
  item.update(extra);
  return item;
}

// Reads into a fresh pass, so nothing carries over between documents. A MapDocumentError goes
// through to the caller.
AirportMapPass Read(const json& document) {
  AirportMapPass pass;
  ReadAirportMapDocument(pass, document, "EDDF");
  return pass;
}

// The pointer leads into pass.bars, so the pass must outlive it and its bars must not change
// meanwhile. An id without a bar gives nullptr.
const StopBar* FindBar(const AirportMapPass& pass, const std::string& id) {
  for (const StopBar& bar : pass.bars) {
    if (bar.id == id) return &bar;
  }
  return nullptr;
}

// Eight holds go in and six bars come out: SHORT has a single node and the last has an empty id,
// and both are passed over without an error. A missing name falls back to the id, as for B1.
TEST(ReadAirportMapDocument, BarsTakeTheirFieldsAndDefaults) {
  const AirportMapPass pass = Read({{"holds",
                                     {Bar("B1"),
                                      Bar("B2", {{"name", "Two"},
                                                 {"face", 160.5},
                                                 {"catPair", "B1"},
                                                 {"cat23", true},
                                                 {"bidi", true},
                                                 {"link", "L"},
                                                 {"runways", {"25C", "07C"}},
                                                 {"type", "bar"}}),
                                      Bar("B3", {{"type", "IHP"}}),
                                      Bar("I1", {{"type", "ihp"}, {"ihpControllable", true}, {"ihpCentre", 0.25}}),
                                      Bar("I2", {{"type", "bar+ihp"}, {"ihpControllable", 1}, {"ihpCentre", 1.5}}),
                                      Bar("B4", {{"ihpCentre", 0.25}, {"ihpControllable", true}}),
                                      {{"id", "SHORT"}, {"nodes", {{50.1, 8.6}}}},
                                      {{"id", ""}, {"nodes", Nodes()}}}}});
  ASSERT_EQ(pass.bars.size(), 6u);
  const StopBar& b1 = pass.bars[0];
  EXPECT_EQ(b1.airport, "EDDF");
  EXPECT_EQ(b1.name, "B1");
  EXPECT_EQ(b1.nodes, (std::vector<LatLon>{{50.1, 8.6}, {50.2, 8.7}}));
  EXPECT_FALSE(b1.on);
  const StopBar& b2 = pass.bars[1];
  EXPECT_EQ(b2.name, "Two");
  EXPECT_DOUBLE_EQ(b2.face, 160.5);
  EXPECT_TRUE(b2.cat23);
  EXPECT_TRUE(b2.bidi);
  EXPECT_EQ(b2.link, "L");
  EXPECT_EQ(b2.runways, (std::vector<std::string>{"25C", "07C"}));
  // The type is matched by exact case: "bar" and "IHP" both leave it empty, while "ihp" is taken.
  EXPECT_EQ(b2.type, "");
  EXPECT_EQ(FindBar(pass, "B3")->type, "");
  const StopBar* i1 = FindBar(pass, "I1");
  EXPECT_EQ(i1->type, "ihp");
  EXPECT_TRUE(i1->ihpControllable);
  EXPECT_DOUBLE_EQ(i1->ihpCentre, 0.25);
  const StopBar* i2 = FindBar(pass, "I2");
  // Only a JSON true makes a bar controllable, so the number 1 does not. A centre of 1.5 is
  // refused and becomes -1, the value for no centre, where 0.25 was kept. B4 below has valid
  // values for both, but they are ignored because it is no ihp.
  EXPECT_FALSE(i2->ihpControllable);
  EXPECT_DOUBLE_EQ(i2->ihpCentre, -1.0);
  const StopBar* b4 = FindBar(pass, "B4");
  EXPECT_FALSE(b4->ihpControllable);
  EXPECT_DOUBLE_EQ(b4->ihpCentre, -1.0);
}

TEST(ReadAirportMapDocument, InopAndNoEntry) {
  const AirportMapPass pass =
      Read({{"inop", {"N2", "LEAD-L2", "L3", "REL-R2"}},
            {"holds", {Bar("N1", {{"noentry", true}}), Bar("N2", {{"noentry", true}}), Bar("B1")}},
            {"leadOn", {{{"id", "L1"}, {"bar", "B1"}}, {{"id", "L2"}, {"bar", "B1"}}, {{"id", "L3"}, {"bar", "B1"}}}},
            {"relAnchors", {{{"id", "R1"}, {"nodes", Nodes()}}, {{"id", "R2"}, {"nodes", Nodes()}}}}});
  // A no-entry bar is lit from the start, in both the shown and the server state, unless it is out
  // of service as N2 is.
  EXPECT_TRUE(FindBar(pass, "N1")->on);
  EXPECT_TRUE(FindBar(pass, "N1")->serverOn);
  EXPECT_FALSE(FindBar(pass, "N2")->on);
  EXPECT_TRUE(FindBar(pass, "N2")->inop);
  // An out-of-service line is kept with its flag, so it can be told why it
  // stays dark; the service names it "LEAD-" + id, and the bare id names
  // something else.
  ASSERT_EQ(pass.leadOns.size(), 3u);
  EXPECT_FALSE(pass.leadOns[0].inop);
  EXPECT_EQ(pass.leadOns[1].id, "L2");
  EXPECT_TRUE(pass.leadOns[1].inop);
  // The list holds the bare "L3", which does not name the lead-on line L3; that would take
  // "LEAD-L3".
  EXPECT_FALSE(pass.leadOns[2].inop);
  ASSERT_EQ(pass.relAnchors.size(), 2u);
  EXPECT_FALSE(pass.relAnchors[0].inop);
  EXPECT_TRUE(pass.relAnchors[1].inop);
  // The names come back as the document gave them, including "L3", which matched nothing here. The
  // airport has to match whole: "EDD" is a prefix of "EDDF" and still finds none.
  EXPECT_EQ(AirportInopNames(pass, "EDDF"), (std::set<std::string>{"L3", "LEAD-L2", "N2", "REL-R2"}));
  EXPECT_TRUE(AirportInopNames(pass, "EDD").empty());
}

// Only L1 and L5 survive. L2 hangs on a bar of type ihp, L3 is marked excl, and the other two lack
// an id or a bar.
TEST(ReadAirportMapDocument, LeadOnLinesAndTheirDrops) {
  const AirportMapPass pass = Read(json::parse(R"({
      "holds": [{"id": "B1", "nodes": [[1, 2], [3, 4]]}, {"id": "I1", "type": "ihp", "nodes": [[1, 2], [3, 4]]}],
      "leadOn": [
        {"id": "L1", "bar": "B1", "rwy": "25C", "note": "line up", "def": true, "corr": 2.5, "s1": 51,
         "lights": [[1, 2], [3], {"lat": 2}, "x", [5, 6, 7]]},
        {"id": "L2", "bar": "I1"},
        {"id": "L3", "bar": "B1", "excl": true},
        {"id": "", "bar": "B1"},
        {"id": "L4", "bar": ""},
        {"id": "L5", "bar": "B1", "rwy": 25, "lt": "y"}],
      "esView": {"lead": {"L5": {"pts": [[9, 9], [8, 8]], "s1": 4}}}})"));
  ASSERT_EQ(pass.leadOns.size(), 2u);
  const LeadOnLine& l1 = pass.leadOns[0];
  EXPECT_EQ(l1.bar, "B1");
  EXPECT_EQ(l1.rwy, "25C");
  EXPECT_EQ(l1.note, "line up");
  EXPECT_EQ(l1.lt, "g");
  EXPECT_TRUE(l1.def);
  EXPECT_DOUBLE_EQ(l1.corr, 2.5);
  EXPECT_DOUBLE_EQ(l1.s1, 51.0);
  EXPECT_DOUBLE_EQ(l1.s2, -1.0);
  // Lights are read leniently: [3] and "x" are skipped, a missing lon counts as 0 so {"lat": 2}
  // becomes (2, 0), and the third number of [5, 6, 7] is ignored.
  EXPECT_EQ(l1.lights, (std::vector<LatLon>{{1, 2}, {2, 0}, {5, 6}}));
  EXPECT_TRUE(l1.displayLights.empty());
  const LeadOnLine& l5 = pass.leadOns[1];
  // A runway given as the number 25 reads as empty instead of raising an error. The display lights
  // come from esView.lead under the line's id, and an absent s2 there is -1 as well.
  EXPECT_EQ(l5.rwy, "");
  EXPECT_EQ(l5.lt, "y");
  EXPECT_EQ(l5.displayLights, (std::vector<LatLon>{{9, 9}, {8, 8}}));
  EXPECT_DOUBLE_EQ(l5.displayS1, 4.0);
  EXPECT_DOUBLE_EQ(l5.displayS2, -1.0);
}

// The rows are kept although holds is empty, so their bars are not looked up. O2 goes because its
// bar is empty, and the numeric rwy of O3 reads as empty.
TEST(ReadAirportMapDocument, LeadOffRowsAndWhoDrivesThem) {
  const AirportMapPass pass = Read(json::parse(R"({
      "holds": [],
      "leadOut": [{"id": "O1", "bar": "B1", "rwy": "25C"}, {"id": "O2", "bar": ""}, {"id": "O3", "bar": "B2", "rwy": 3}],
      "leadOff": ["O1", 4],
      "leadOffBy": {"O1": "panel", "O3": "scope", "O4": 1}})"));
  ASSERT_EQ(pass.leadOffRows.size(), 2u);
  EXPECT_EQ(pass.leadOffRows[0].rwy, "25C");
  EXPECT_EQ(pass.leadOffRows[1].rwy, "");
  EXPECT_EQ(pass.leadOffListed, (std::set<std::string>{Key("O1")}));
  // Only the value "panel" counts: O3 is driven by "scope" and O4 has a number, so neither is
  // listed.
  EXPECT_EQ(pass.panelLeadOffRows.at("EDDF"), (std::set<std::string>{Key("O1")}));
  // Without "leadOffBy" the panel's rows are not named for the airport.
  EXPECT_TRUE(Read({{"holds", json::array()}}).panelLeadOffRows.empty());
}

// Nodes may be pairs or lat/lon objects, even mixed in one list. In pts, entries that are no point
// are skipped. The aligned points reach a bar through its id in esView.ids, and a stale of 1 marks
// the airport as stale just as true would.
TEST(ReadAirportMapDocument, RelAnchorsAndAlignedBars) {
  const AirportMapPass pass = Read(json::parse(R"({
      "holds": [{"id": "B1", "nodes": [[1, 2], [3, 4]]}],
      "relAnchors": [
        {"id": "R1", "runways": ["25C"], "nodes": [[1, 2], {"lat": 3, "lon": 4}], "pts": [[5, 6], [7], "x"]},
        {"id": "R2", "nodes": [[1, 2]]}],
      "esView": {"stale": 1, "ids": {"B1": [[10, 20], [30, 40]]}}})"));
  ASSERT_EQ(pass.relAnchors.size(), 1u);
  const RelAnchor& r1 = pass.relAnchors[0];
  EXPECT_EQ(r1.name, "R1");
  EXPECT_EQ(r1.runways, (std::vector<std::string>{"25C"}));
  EXPECT_EQ(r1.nodes, (std::vector<LatLon>{{1, 2}, {3, 4}}));
  EXPECT_EQ(r1.pts, (std::vector<LatLon>{{5, 6}}));
  EXPECT_EQ(pass.bars[0].displayPoints, (std::vector<LatLon>{{10, 20}, {30, 40}}));
  EXPECT_EQ(pass.alignments.staleAirports.count("EDDF"), 1u);
  // The anchor too short for an entrance is named for the log.
  EXPECT_EQ(pass.shortRelAnchors, (std::set<std::string>{Key("R2")}));
}

// A given class wins: E keeps 0 and G's 2.0 reads as 2, while F's 7 ends at 3. Without one, B is 2
// because it is cat23 and names a pair, and A is 1 because B names it. A stands before B, so its
// class can be settled only once B has been read. C is cat23 without a pair and gets 3, like the
// plain D.
TEST(ReadAirportMapDocument, TheFieldLvpAndTheLvpClassOfEachBar) {
  const AirportMapPass pass = Read({{"lvp", true},
                                    {"holds",
                                     {Bar("A"), Bar("B", {{"cat23", true}, {"catPair", "A"}}),
                                      Bar("C", {{"cat23", true}}), Bar("D"), Bar("E", {{"lvp", 0}}),
                                      Bar("F", {{"lvp", 7}}), Bar("G", {{"lvp", 2.0}}),
                                      // Numbers that do not fit the class count as absent.
                                      Bar("H", {{"lvp", 4294967298ull}}), Bar("J", {{"lvp", 1.5}}),
                                      Bar("K", {{"lvp", -4294967295ll}})}}});
  EXPECT_EQ(pass.lvpFieldAirports, (std::set<std::string>{"EDDF"}));
  // H is 2^32 + 2 and K is -2^32 + 1. Cut to 32 bits they would pass as the classes 2 and 1, so
  // the expected 3 shows that the range is checked before the conversion.
  const std::pair<const char*, int> expected[] = {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 3}, {"E", 0},
                                                  {"F", 3}, {"G", 2}, {"H", 3}, {"J", 3}, {"K", 3}};
  for (const auto& [id, lvp] : expected) EXPECT_EQ(FindBar(pass, id)->lvp, lvp) << id;
  EXPECT_TRUE(Read({{"holds", json::array()}}).lvpFieldAirports.empty());
}

// Unlike a light, a node needs both coordinates: {"lat": 3} raises an error instead of taking lon
// as 0. R1 was complete and stays; R2 is not added half read, and R3 is never reached.
TEST(ReadAirportMapDocument, AFaultEndsTheReadingAndKeepsWhatCameBefore) {
  const json document = json::parse(R"({
      "holds": [{"id": "A", "nodes": [[1, 2], [3, 4]]}, {"id": "B", "cat23": true, "catPair": "A", "nodes": [[1, 2], [3, 4]]}],
      "leadOn": [{"id": "L1", "bar": "A"}],
      "leadOut": [{"id": "O1", "bar": "A"}],
      "relAnchors": [{"id": "R1", "nodes": [[1, 2], [3, 4]]}, {"id": "R2", "nodes": [[1, 2], {"lat": 3}]},
                     {"id": "R3", "nodes": [[1, 2], [3, 4]]}]})");
  AirportMapPass pass;
  // Caught by hand so that the message can be compared. FAIL leaves the test at once, so the
  // checks below run only after the expected error.
  try {
    ReadAirportMapDocument(pass, document, "EDDF");
    FAIL() << "no error";
  } catch (const MapDocumentError& e) {
    EXPECT_STREQ(e.what(), "relAnchors[1].nodes[1]: expected [lat, lon] or {\"lat\", \"lon\"} with numbers");
  }
  EXPECT_EQ(pass.bars.size(), 2u);
  EXPECT_EQ(pass.leadOns.size(), 1u);
  EXPECT_EQ(pass.leadOffRows.size(), 1u);
  ASSERT_EQ(pass.relAnchors.size(), 1u);
  EXPECT_EQ(pass.relAnchors[0].id, "R1");
  // The classes derived from the pair are in place even though the reading ended with an error.
  EXPECT_EQ(pass.bars[0].lvp, 1);
  EXPECT_EQ(pass.bars[1].lvp, 2);
}

// The message gives the path to the faulty member, with indices from 0, and "airport map" for the
// document itself. A hold without nodes is an error, whereas one with too few is merely passed
// over. A light with two elements must hold numbers, although a shorter one is skipped.
TEST(ReadAirportMapDocument, MissingOrWronglyTypedMembersSayWhere) {
  struct Case {
    const char* name;
    json document;
    const char* error;
  } cases[] = {
      {"no holds", json::object(), "holds: expected an array"},
      {"a hold without nodes", {{"holds", {{{"id", "B1"}}}}}, "holds[0].nodes: expected a point list"},
      {"an id that is a number", {{"holds", {{{"id", 1}, {"nodes", Nodes()}}}}}, "holds[0].id: expected a text"},
      {"a runway that is a number", {{"holds", {Bar("B1", {{"runways", {1}}})}}},
       "holds[0].runways[0]: expected a text"},
      {"a lead-on light with a text",
       json::parse(R"({"holds": [], "leadOn": [{"id": "L", "bar": "B", "lights": [["1", 2]]}]})"),
       "leadOn[0].lights[0]: expected numbers"},
      {"not an object", json::array(), "airport map: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AirportMapPass pass;
    try {
      ReadAirportMapDocument(pass, c.document, "EDDF");
      // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would end the
      // test.
      ADD_FAILURE() << "no error";
    } catch (const MapDocumentError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(ReadAirportMapDocument, TheSampleAirportsReadWhole) {
  for (const char* airport : {"KROC", "LZIB"}) {
    SCOPED_TRACE(airport);
    const json document = SampleHolds(airport);
    ASSERT_TRUE(ValidateHoldsMap(document));
    AirportMapPass pass;
    ASSERT_NO_THROW(ReadAirportMapDocument(pass, document, airport));
    // Equal counts mean that no hold, anchor or row of the samples was dropped as unusable. The
    // lead-on lines are only required to be present, since some kinds of line are left out by
    // design. The document is const, so operator[] needs these members to exist.
    EXPECT_EQ(pass.bars.size(), document["holds"].size());
    EXPECT_EQ(pass.relAnchors.size(), document["relAnchors"].size());
    EXPECT_EQ(pass.leadOffRows.size(), document["leadOut"].size());
    EXPECT_FALSE(pass.leadOns.empty());
    for (const StopBar& bar : pass.bars) {
      EXPECT_GE(bar.lvp, 0) << bar.id;
      EXPECT_LE(bar.lvp, 3) << bar.id;
    }
  }
}

// One pass collects several airports, and each reading appends to the lists. B at EDDF names X as
// its pair, but the only X is at EDDM, so that bar keeps class 3 instead of becoming 1.
TEST(ReadAirportMapDocument, AirportsFollowEachOtherInThePassLists) {
  AirportMapPass pass;
  ReadAirportMapDocument(pass, {{"holds", {Bar("A"), Bar("B", {{"cat23", true}, {"catPair", "X"}})}}}, "EDDF");
  // A pair named at another airport does not count here.
  ReadAirportMapDocument(pass, {{"holds", {Bar("X")}}}, "EDDM");
  ASSERT_EQ(pass.bars.size(), 3u);
  EXPECT_EQ(pass.bars[2].airport, "EDDM");
  EXPECT_EQ(pass.bars[2].lvp, 3);
}

}  // namespace
