// The airport state store and the per-kind claim maps built from it: the
// service's ownership documents and claim list, this controller's accepted
// requests, the optimistic pins and a revoked token.
#include <gtest/gtest.h>

#include <mutex>

#include "state/airport_store.h"
#include "state/keys.h"
#include "state/ownership_maps.h"
#include "state_fixture.h"

namespace {

using nlohmann::json;

// As text "18" sorts before "25C", so the expected lists of gains and losses name this key first,
// whatever order a document uses.
const std::string k18 = MakeCompositeKey("EDDF", "18");

// The tests on this fixture take no lock themselves and leave that to the base class. The poll
// test at the end is a plain TEST instead, because the function it calls must be entered without
// stateMutex held.
class Ownership : public LockedStateTest {
 protected:
  Ownership() {
    myCallsign = "EDDF_TWR";
    activeAirports = {"EDDF"};
  }

  ProductLogScope log_;
};

// Each accepted request raises the airport's revision by one and adds an entry of kind and runway
// to the index, so three kinds on one runway give revision 3 and three entries.
TEST_F(Ownership, AnAcceptedRequestIsRecordedPerKind) {
  SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
  SetClaimState("EDDF", "25C", "thl", true, "EDDF_TWR");
  SetClaimState("EDDF", "25C", "rel", true, "EDDF_TWR");
  // This is a reference into the store, so the checks after the releases read the updated record
  // and not an old copy.
  const AirportState& state = *FindAirportState("EDDF");
  EXPECT_EQ(state.revision, 3u);
  // The literals are split on purpose: a hex escape swallows all hex digits that follow it, so
  // "\x1f25C" in one piece would be read as a single, far too large escape.
  EXPECT_EQ(airportStates.claimIndex.at("EDDF"),
            (std::set<std::string>{"bar\x1f" "25C", "rel\x1f" "25C", "thl\x1f" "25C"}));

  SetClaimState("EDDF", "25C", "bar", false, "EDDF_TWR");
  SetClaimState("EDDF", "25C", "thl", false, "EDDF_TWR");
  // A bar release stays as not mine and free; THL and REL releases go.
  EXPECT_EQ(state.barMine, (FlagTable{{k25C, false}}));
  EXPECT_EQ(state.barOwner, (TextTable{{k25C, ""}}));
  EXPECT_TRUE(state.thlMine.empty());
  EXPECT_TRUE(state.thlOwner.empty());
  EXPECT_EQ(state.relMine, (FlagTable{{k25C, true}}));
  // The index lists held claims only. The released bar claim is gone from it although the bar
  // tables still have a row for 25C.
  EXPECT_EQ(airportStates.claimIndex.at("EDDF"), (std::set<std::string>{"rel\x1f" "25C"}));
  // Unknown kinds and empty names never reach the index.
  UpdateClaimIndex("EDDF", "18", "lights", true);
  UpdateClaimIndex("", "18", "bar", true);
  UpdateClaimIndex("EDDF", "", "bar", true);
  // The size counts airports, so this shows that the empty airport name did not get an entry of
  // its own.
  EXPECT_EQ(airportStates.claimIndex.size(), 1u);
}

// A document is the whole truth for its airport: runways it does not name lose their rows, and the
// held claims before and after are compared to find what was gained and lost.
TEST_F(Ownership, AnOwnershipDocumentReplacesTheMapsAndTellsGainsAndLosses) {
  const json first = json::parse(R"({"25C": {"callsign": "EDDF_TWR", "mine": true,
                                             "thl": {"callsign": "EDDF_TWR", "mine": true},
                                             "rel": {"callsign": "", "mine": false}},
                                     "18": {"mine": true}})");
  ClaimChanges changes = ApplyOwnershipDocument("EDDF", first);
  EXPECT_EQ(changes.applied, 1);
  // 25C appears once although the document grants both its bar and its THL claim.
  EXPECT_EQ(changes.gained, (std::vector<std::string>{k18, k25C}));
  const AirportState& state = *FindAirportState("EDDF");
  // Without "callsign" the bar shows free even when "mine" is true.
  EXPECT_EQ(state.barOwner, (TextTable{{k25C, "EDDF_TWR"}, {k18, ""}}));
  EXPECT_EQ(state.thlOwner, (TextTable{{k25C, "EDDF_TWR"}}));
  EXPECT_TRUE(state.relOwner.empty());
  EXPECT_TRUE(state.relMine.empty());

  // Both claims are lost in different ways: 18 is missing from the new document, and 25C now names
  // another callsign and has no "mine".
  changes = ApplyOwnershipDocument("EDDF", json::parse(R"({"25C": {"callsign": "EDDF_N_TWR"}})"));
  EXPECT_TRUE(changes.gained.empty());
  EXPECT_EQ(changes.lost, (std::vector<std::string>{k18, k25C}));
  EXPECT_EQ(DescribeClaimChanges(changes),
            (std::vector<std::string>{"claim LOST: EDDF/18", "claim LOST: EDDF/25C"}));
  EXPECT_TRUE(airportStates.claimIndex.empty());
  // The revision counts applied documents, not runways: two documents make 2.
  EXPECT_EQ(state.revision, 2u);

  // A document with no runways is valid and empties the maps.
  EXPECT_EQ(ApplyOwnershipDocument("EDDF", json::object()).applied, 1);
  EXPECT_TRUE(state.barOwner.empty());
}

// A document is applied whole or not at all, so one bad member must leave the tables, the revision
// and the index exactly as they were.
TEST_F(Ownership, AMalformedOwnershipDocumentChangesNothing) {
  ApplyOwnershipDocument("EDDF", json::parse(R"({"25C": {"callsign": "EDDF_TWR", "mine": true}})"));
  // The copy matters: a reference would follow the store, and the comparisons below would test the
  // record against itself.
  const AirportState before = *FindAirportState("EDDF");
  const auto indexBefore = airportStates.claimIndex;
  // "mine" must be a boolean, "callsign" a text and not null, and "thl" and "rel" objects. The
  // last document puts a valid runway 18 first, to show that nothing is written before the rest
  // has been checked.
  const char* documents[] = {
      R"([])",
      R"({"25C": "EDDF_TWR"})",
      R"({"25C": {"mine": "yes"}})",
      R"({"25C": {"callsign": 7}})",
      R"({"25C": {"callsign": null}})",
      R"({"25C": {"thl": true}})",
      R"({"25C": {"thl": {"mine": 1}}})",
      R"({"25C": {"rel": {"callsign": ["EDDF_TWR"]}}})",
      R"({"18": {"mine": false}, "25C": {"callsign": {"name": "x"}}})",
  };
  for (const char* text : documents) {
    EXPECT_EQ(ApplyOwnershipDocument("EDDF", json::parse(text)).applied, 0) << text;
    const AirportState& now = *FindAirportState("EDDF");
    EXPECT_EQ(now.barOwner, before.barOwner) << text;
    EXPECT_EQ(now.barMine, before.barMine) << text;
    EXPECT_EQ(now.revision, before.revision) << text;
    EXPECT_EQ(airportStates.claimIndex, indexBefore) << text;
  }
  // An empty airport name is refused even with a document that is otherwise valid.
  EXPECT_EQ(ApplyOwnershipDocument("", json::object()).applied, 0);
}

// A claim list can be older than a request accepted while it was on its way. Comparing revisions
// keeps such a list from wiping out the newer claim.
TEST_F(Ownership, TheClaimListRebuildsTheIndexButKeepsAirportsThatChangedMeanwhile) {
  SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
  SetClaimState("EDDM", "08L", "bar", true, "EDDF_TWR");
  // The snapshot holds revision 1 for both airports. The next request moves EDDM to 2, so EDDM
  // keeps its own entries, 26R included, while the unchanged EDDF has 25C replaced by the list's
  // 18.
  const auto revisions = SnapshotAirportRevisions();
  SetClaimState("EDDM", "26R", "bar", true, "EDDF_TWR");  // while the list is in flight

  // An entry without "kind" counts as bar. The unknown kind "lights" is skipped without refusing
  // the list, and LOWW is indexed although the store has no record of it.
  const json list = json::parse(R"({"claims": [{"icao": "EDDF", "runway": "18"},
                                               {"icao": "EDDM", "runway": "08L"},
                                               {"icao": "LOWW", "runway": "29", "kind": "thl", "callsign": "X"},
                                               {"icao": "LOWW", "runway": "11", "kind": "lights"}]})");
  EXPECT_TRUE(ApplyClaimList(list, revisions));
  EXPECT_EQ(airportStates.claimIndex.at("EDDF"), (std::set<std::string>{"bar\x1f" "18"}));
  EXPECT_EQ(airportStates.claimIndex.at("EDDM"), (std::set<std::string>{"bar\x1f" "08L", "bar\x1f" "26R"}));
  EXPECT_EQ(airportStates.claimIndex.at("LOWW"), (std::set<std::string>{"thl\x1f" "29"}));

  const auto index = airportStates.claimIndex;
  // Here the shape is at fault, so the whole list is refused: a missing or empty runway, a kind
  // that is not a text, or an entry that is not an object.
  for (const char* text : {R"({})", R"({"claims": {}})", R"({"claims": [{"icao": "EDDF"}]})",
                           R"({"claims": [{"icao": "EDDF", "runway": ""}]})",
                           R"({"claims": [{"icao": "EDDF", "runway": "18", "kind": 3}]})", R"({"claims": [1]})"}) {
    EXPECT_FALSE(ParseClaimList(json::parse(text), {})) << text;
    EXPECT_EQ(airportStates.claimIndex, index) << text;
  }
}

TEST_F(Ownership, PinsShowTheAskedStateAndARevokedTokenShowsNothingAsMine) {
  ApplyOwnershipDocument("EDDF", json::parse(R"({"25C": {"callsign": "EDDF_N_TWR"},
                                                 "18": {"callsign": "EDDF_TWR", "mine": true,
                                                        "thl": {"callsign": "EDDF_TWR", "mine": true}}})"));
  // The first member of a pin is the state asked for. Until the service agrees, 25C shows as held
  // under this controller's own callsign, although the document names EDDF_N_TWR.
  airportStates.claimPins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 1.0};
  // This pin belongs to another airport, so refreshing EDDF must not bring it into the maps.
  airportStates.claimPins[MakePinKey("bar", "EDDM", "08L")] = ClaimPin{true, 1.0};
  RefreshAirportOwnership("EDDF");
  EXPECT_EQ(barClaims, (FlagTable{{k25C, true}, {k18, true}}));
  EXPECT_EQ(barClaimOwners, (TextTable{{k25C, "EDDF_TWR"}, {k18, "EDDF_TWR"}}));
  EXPECT_EQ(thlClaims, (FlagTable{{k18, true}}));
  EXPECT_TRUE(ownershipChanged.exchange(false));

  // Revocation beats both the document and the pin: bar rows stay but turn to not mine with an
  // empty owner, and THL rows disappear.
  tokenAuth.claimsRevoked = true;
  RefreshAirportOwnership("EDDF");
  EXPECT_EQ(barClaims, (FlagTable{{k25C, false}, {k18, false}}));
  EXPECT_EQ(barClaimOwners, (TextTable{{k25C, ""}, {k18, ""}}));
  EXPECT_TRUE(thlClaims.empty());
  EXPECT_TRUE(thlClaimOwners.empty());
  EXPECT_TRUE(ownershipChanged.exchange(false));
}

// The return value speaks for THL and REL only. The first bar claim fills its table and still
// gives false, the THL claim gives true, and repeating the same rebuild gives false again.
TEST_F(Ownership, OnlyThlAndRelChangesAreReported) {
  // The tables are local and start empty, so each result depends only on the store and on what the
  // previous call left in them.
  FlagTable bar, thl, rel;
  TextTable barOwners, thlOwners, relOwners;
  SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
  EXPECT_FALSE(RebuildOwnershipMaps("EDDF", "EDDF_TWR", bar, barOwners, thl, thlOwners, rel, relOwners, false));
  EXPECT_EQ(bar, (FlagTable{{k25C, true}}));
  SetClaimState("EDDF", "25C", "thl", true, "EDDF_TWR");
  EXPECT_TRUE(RebuildOwnershipMaps("EDDF", "EDDF_TWR", bar, barOwners, thl, thlOwners, rel, relOwners, false));
  EXPECT_FALSE(RebuildOwnershipMaps("EDDF", "EDDF_TWR", bar, barOwners, thl, thlOwners, rel, relOwners, false));
  // Entries of other airports stay as they are.
  bar[MakeCompositeKey("EDDM", "08L")] = true;
  RebuildOwnershipMaps("EDDF", "EDDF_TWR", bar, barOwners, thl, thlOwners, rel, relOwners, false);
  EXPECT_EQ(SelectAirportFlags("EDDM", bar), (std::map<std::string, bool>{{MakeCompositeKey("EDDM", "08L"), true}}));
}

TEST_F(Ownership, RefreshingAllClearsAirportsWithoutRecordOrPins) {
  // LOWW exists only in the shown maps, with neither a record nor a pin. A refresh that walked
  // records and pins alone would never reach these rows, and they would stay on show.
  barClaims[MakeCompositeKey("LOWW", "29")] = true;
  relClaimOwners[MakeCompositeKey("LOWW", "29")] = "LOWW_TWR";
  SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
  RefreshAllOwnership();
  EXPECT_EQ(barClaims, (FlagTable{{k25C, true}}));
  EXPECT_TRUE(relClaimOwners.empty());
}

TEST_F(Ownership, PruningKeepsTheListedAirportsRecordsAndPins) {
  SetClaimState("EDDF", "25C", "bar", true, "EDDF_TWR");
  SetClaimState("EDDM", "08L", "bar", true, "EDDF_TWR");
  airportStates.claimPins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 1.0};
  airportStates.claimPins[MakePinKey("thl", "EDDM", "08L")] = ClaimPin{true, 1.0};
  // This key does not have the form of a pin key and names no airport, so it cannot belong to a
  // listed one and goes as well.
  airportStates.claimPins["odd"] = ClaimPin{true, 1.0};
  PruneAirportStates({"EDDF"});
  EXPECT_EQ(ListStateAirports(), (std::vector<std::string>{"EDDF"}));
  EXPECT_EQ(airportStates.claimPins.size(), 1u);
  EXPECT_TRUE(airportStates.claimPins.count(MakePinKey("bar", "EDDF", "25C")));
  // An empty list keeps nothing: all records and pins are dropped.
  PruneAirportStates({});
  EXPECT_TRUE(airportStates.airports.empty());
  EXPECT_TRUE(airportStates.claimPins.empty());
}

TEST(ApplyClaimsFromPoll, AppliesTheClaimsPartAndLogsAfterReleasingTheLock) {
  ResetSharedState();
  ProductLogScope log;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "EDDF_TWR";
    // The pin asks for the very state that the second reply confirms, which is what lets that
    // reply remove it.
    airportStates.claimPins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 1.0};
  }
  // A reply without "claims" must report no change; the single log line at the end comes from the
  // second reply. Both calls stand outside the locked blocks because std::mutex cannot be locked
  // twice by one thread.
  ApplyClaimsFromPoll("EDDF", json::parse(R"({"status": {}})"), 2.0);
  ApplyClaimsFromPoll("EDDF", json::parse(R"({"claims": {"25C": {"callsign": "EDDF_TWR", "mine": true}}})"), 2.0);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(ownershipReceivedAt.at("EDDF"), 2.0);
    EXPECT_TRUE(airportStates.claimPins.empty());  // the service agrees now
    EXPECT_EQ(barClaims, (FlagTable{{k25C, true}}));
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"claim GAINED: EDDF/25C"}));
  ResetSharedState();
}

}  // namespace
