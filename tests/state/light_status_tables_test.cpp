// Installing airport records: one block per airport, and the light state of
// airports without a fresh document carried over a map reload.
#include <gtest/gtest.h>

#include "state/keys.h"
#include "state/light_status.h"
#include "state_fixture.h"

namespace {

// Flattens a table to "airport/id" in table order, so that one comparison covers both the content
// and the position of each block.
std::vector<std::string> Ids(const std::vector<StopBar>& bars) {
  std::vector<std::string> ids;
  for (const StopBar& bar : bars) ids.push_back(bar.airport + "/" + bar.id);
  return ids;
}

TEST(ReplaceAirportBars, TheBlockStaysWhereItWasOrGoesToTheEnd) {
  std::vector<StopBar> table = {MakeBar("EDDM", "M1", {}), MakeBar("EDDF", "B1", {}), MakeBar("EDDK", "K1", {}),
                                MakeBar("EDDF", "B2", {})};
  // The old EDDF bars stand at positions 1 and 3, with EDDK between them. The new ones go in
  // together where the first stood, so scattered bars come out as one block.
  ReplaceAirportBars(table, "EDDF", {MakeBar("EDDF", "N1", {}), MakeBar("EDDF", "N2", {})});
  EXPECT_EQ(Ids(table), (std::vector<std::string>{"EDDM/M1", "EDDF/N1", "EDDF/N2", "EDDK/K1"}));
  ReplaceAirportBars(table, "EDDH", {MakeBar("EDDH", "H1", {})});
  EXPECT_EQ(Ids(table).back(), "EDDH/H1");
  // An empty list is a valid replacement: it takes the airport's bars out and leaves the others in
  // order.
  ReplaceAirportBars(table, "EDDF", {});
  EXPECT_EQ(Ids(table), (std::vector<std::string>{"EDDM/M1", "EDDK/K1", "EDDH/H1"}));
  ReplaceAirportBars(table, "eddm", {MakeBar("eddm", "x", {})});  // codes compare exactly
  EXPECT_EQ(table.size(), 4u);
}

TEST(MergeBarStates, AirportsWithoutAFreshDocumentKeepTheirLights) {
  std::vector<StopBar> old = {MakeBar("EDDF", "B1", {}, true), MakeBar("EDDF", "B2", {}), MakeBar("EDDF", "B3", {}, true),
                              MakeBar("EDDM", "M1", {}, true)};
  old[1].inop = true;
  old[2].ihpState = 1;
  old[2].serverIhpState = 1;
  old[2].ihpLit = true;
  std::vector<StopBar> fresh = {MakeBar("EDDF", "B1", {}), MakeBar("EDDF", "B2", {}, true), MakeBar("EDDF", "B3", {}),
                                MakeBar("EDDF", "B4", {}, true), MakeBar("EDDM", "M1", {})};
  // The set names the airports whose fresh document was already applied to the new records. EDDM
  // is in it and stays dark although the old M1 was lit; the EDDF bars get their old state merged
  // in.
  MergeBarStates(fresh, old, {"EDDM"});
  EXPECT_TRUE(fresh[0].on);  // either had it on
  EXPECT_TRUE(fresh[0].serverOn);
  EXPECT_TRUE(fresh[1].inop);  // an old INOP mark survives
  // The new record came in lit, but the INOP mark carried over wins and puts out both flags.
  EXPECT_FALSE(fresh[1].on || fresh[1].serverOn);
  EXPECT_TRUE(fresh[2].on);
  EXPECT_EQ(fresh[2].ihpState, 1);
  EXPECT_TRUE(fresh[2].ihpLit);
  EXPECT_TRUE(fresh[3].on);       // new record, nothing to carry
  EXPECT_FALSE(fresh[4].on);      // EDDM had a fresh document: as applied
}

// R1 is lit in the old table and dark in the new one; R2 was INOP and comes back lit without the
// mark. With an empty set of fresh airports both are carried over, and again INOP beats lit.
TEST(MergeRelAnchorStates, TheSameForTheAnchors) {
  RelAnchor lit;
  lit.airport = "EDDF";
  lit.id = "R1";
  lit.lit = true;
  RelAnchor out = lit;
  out.id = "R2";
  out.inop = true;
  RelAnchor r1 = lit, r2 = out;
  r1.lit = false;
  r2.inop = false;
  r2.lit = true;
  std::vector<RelAnchor> fresh = {r1, r2};
  MergeRelAnchorStates(fresh, {lit, out}, {});
  EXPECT_TRUE(fresh[0].lit);
  EXPECT_TRUE(fresh[1].inop);
  EXPECT_FALSE(fresh[1].lit);
}

// Four airports take four ways: EDDF has an applied document, EDDM has none, EDDH is waiting, and
// EDDK is no longer listed but still has a notice from before.
TEST(CommitMapData, InstallsTheMapsAndReportsEachAirport) {
  ResetSharedState();
  std::vector<StopBar> table = {MakeBar("EDDF", "B1", {}, true)};
  std::vector<RelAnchor> anchors;
  std::vector<StopBar> fresh = {MakeBar("EDDF", "B1", {}), MakeBar("EDDM", "M1", {})};
  std::vector<RelAnchor> freshAnchors;
  std::map<std::string, double> stamps = {{"EDDM", 1.0}};
  AvailabilityStore store("light status");
  PostAirportNotice(store, "EDDK", "unavailable, new routes and automatic ON paused", false, 0, 0);
  LightKeySets cache;
  cache.applied = {"EDDF"};
  cache.waiting = {"EDDH"};
  EXPECT_TRUE(CommitMapData(cache, fresh, freshAnchors, table, anchors, stamps, store, {"EDDF", "EDDM", "EDDH"},
                            {"EDDF", "EDDM"}, 50.0));
  EXPECT_EQ(Ids(table), (std::vector<std::string>{"EDDF/B1", "EDDM/M1"}));
  EXPECT_FALSE(table[0].on);  // EDDF was applied: no carry-over
  // EDDM's old stamp is gone and EDDF gets the time of this commit, so a stamp stands for a
  // document that really was applied.
  EXPECT_EQ(stamps, (std::map<std::string, double>{{"EDDF", 50.0}}));
  EXPECT_EQ(store.notices.count("EDDF"), 0u);
  EXPECT_EQ(store.notices.at("EDDM").text, "unavailable, new routes and automatic ON paused");
  EXPECT_EQ(store.notices.count("EDDH"), 0u);  // waiting: nothing posted
  EXPECT_EQ(store.notices.count("EDDK"), 0u);  // not listed: forgotten

  // The same maps again change nothing a screen shows.
  std::vector<StopBar> same = table;
  std::vector<RelAnchor> sameAnchors = anchors;
  // A later time alone is no change. The result stays false when the records match those already
  // installed, which spares the caller a needless redraw.
  EXPECT_FALSE(CommitMapData(cache, same, sameAnchors, table, anchors, stamps, store, {"EDDF"}, {"EDDF", "EDDM"},
                             51.0));
  EXPECT_EQ(Ids(table), (std::vector<std::string>{"EDDF/B1", "EDDM/M1"}));
}

TEST(CommitCachedAirportMap, InstallsTheHeldMapAndForgetsTheAirportsMarks) {
  std::map<std::string, AirportMapEntry> mapCache;
  mapCache["EDDF"].bars = {MakeBar("EDDF", "N1", {})};
  LightKeySets status;
  status.documents["EDDF"] = nlohmann::json::object();
  status.applied = {"EDDF", "EDDM"};
  status.waiting = {"EDDF"};
  std::vector<StopBar> bars = {MakeBar("EDDM", "M1", {}), MakeBar("EDDF", "B1", {})};
  std::vector<RelAnchor> anchors;
  // EDDFX begins with the same four letters as EDDF. Its key has to survive, so the match must
  // cover the whole airport part of the key and not just its first characters.
  std::set<std::string> keys = {MakeCompositeKey("EDDF", "A"), MakeCompositeKey("EDDF", "B"),
                                MakeCompositeKey("EDDFX", "C"), MakeCompositeKey("EDDM", "A")};
  CommitCachedAirportMap(mapCache, "EDDF", status, bars, anchors, keys);
  EXPECT_EQ(Ids(bars), (std::vector<std::string>{"EDDM/M1", "EDDF/N1"}));
  // The held map is used up by the commit. The document and both marks of EDDF go with it, since
  // they belonged to the records just replaced; EDDM's mark stays.
  EXPECT_TRUE(mapCache.empty());
  EXPECT_TRUE(status.documents.empty());
  EXPECT_EQ(status.applied, (std::set<std::string>{"EDDM"}));
  EXPECT_TRUE(status.waiting.empty());
  EXPECT_EQ(keys, (std::set<std::string>{MakeCompositeKey("EDDFX", "C"), MakeCompositeKey("EDDM", "A")}));
}

}  // namespace
