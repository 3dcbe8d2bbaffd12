// The worker's table work over composite-key tables and the airport state
// store.
#include "service/table_operations.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

// Zero is refused even when the list holds it, so an unset id does not match an unset entry.
TEST(ContainsSendId, ZeroNeverNamesASend) {
  EXPECT_TRUE(ContainsSendId({0, 5}, 5));
  EXPECT_FALSE(ContainsSendId({0, 5}, 0));
  EXPECT_FALSE(ContainsSendId({5}, 6));
  EXPECT_FALSE(ContainsSendId({}, 0));
}

// The airport part has to match as a whole. EDDFX and EDD share letters with EDDF, and the bare
// "EDDF" has no second part, so one of the five entries goes. The same call works on ordered maps,
// hash maps and sets.
TEST(PurgeAirportKeys, TakesExactlyTheAirportsKeys) {
  std::map<std::string, int> ordered = {{MakeCompositeKey("EDDF", "B1"), 1}, {MakeCompositeKey("EDDFX", "B1"), 2}, {"EDDF", 3},
                                        {MakeCompositeKey("EDD", "B1"), 4},  {MakeCompositeKey("EDDM", "B1"), 5}};
  PurgeAirportKeys(ordered, "EDDF");
  EXPECT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered.count(MakeCompositeKey("EDDF", "B1")), 0u);

  std::unordered_map<std::string, std::string> owners = {{MakeCompositeKey("EDDF", "25C"), "A"}, {MakeCompositeKey("EDDM", "26R"), "B"}};
  PurgeAirportKeys(owners, "EDDF");
  EXPECT_EQ(owners, (std::unordered_map<std::string, std::string>{{MakeCompositeKey("EDDM", "26R"), "B"}}));

  std::set<std::string> rows = {MakeCompositeKey("EDDF", "O1"), MakeCompositeKey("EDDM", "O1")};
  PurgeAirportKeys(rows, "EDDF");
  EXPECT_EQ(rows, (std::set<std::string>{MakeCompositeKey("EDDM", "O1")}));
}

TEST(ReplaceAirportFlags, CopiesOnlyTheNamedAirport) {
  std::unordered_map<std::string, bool> target = {{MakeCompositeKey("EDDF", "A"), true}, {MakeCompositeKey("EDDM", "A"), true}};
  const std::unordered_map<std::string, bool> source = {
      {MakeCompositeKey("EDDF", "B"), false}, {MakeCompositeKey("EDDM", "B"), true}, {MakeCompositeKey("EDDF", "C"), true}};
  // The airport's old entries go first, so A of EDDF disappears although the source does not
  // mention it. A false flag is copied like a true one, and the source's entry for EDDM is passed
  // over.
  ReplaceAirportFlags(target, "EDDF", source);
  EXPECT_EQ(target, (std::unordered_map<std::string, bool>{
                        {MakeCompositeKey("EDDF", "B"), false}, {MakeCompositeKey("EDDF", "C"), true}, {MakeCompositeKey("EDDM", "A"), true}}));

  std::unordered_map<std::string, std::string> owners = {{MakeCompositeKey("EDDF", "25C"), "OLD"}};
  // EDDFF begins with EDDF but is another airport, so its entry is not taken over.
  ReplaceAirportKeys(owners, "EDDF", {{MakeCompositeKey("EDDF", "18"), "NEW"}, {MakeCompositeKey("EDDFF", "18"), "NOT"}});
  EXPECT_EQ(owners, (std::unordered_map<std::string, std::string>{{MakeCompositeKey("EDDF", "18"), "NEW"}}));
}

TEST(RetainListed, ExactCodesNormalisedCodesAndAirportParts) {
  std::map<std::string, int> byCode = {{"EDDF", 1}, {"eddf", 2}, {"EDDM", 3}};
  // The comparison is exact here, so "eddf" is dropped. An empty list means that nothing is
  // retained.
  RetainListedKeys(byCode, {"EDDF"});
  EXPECT_EQ(byCode, (std::map<std::string, int>{{"EDDF", 1}}));
  RetainListedKeys(byCode, {});
  EXPECT_TRUE(byCode.empty());

  std::map<std::string, double> stamps = {{"UZSB", 1.0}, {"EDDM", 2.0}};
  // Both codes are brought to the current one before they are compared, so UTSB in the list keeps
  // the entry UZSB.
  RetainNormalizedAirports(stamps, {"UTSB"});
  EXPECT_EQ(stamps, (std::map<std::string, double>{{"UZSB", 1.0}}));

  std::unordered_map<std::string, bool> claims = {{MakeCompositeKey("EDDF", "25C"), true}, {MakeCompositeKey("EDDM", "26R"), true}};
  // Here the list is held against the airport part of each composite key.
  RetainAirportFlags(claims, {"EDDM"});
  EXPECT_EQ(claims, (std::unordered_map<std::string, bool>{{MakeCompositeKey("EDDM", "26R"), true}}));
}

// The store is shared by the whole program, so it is reset on both sides of a test. Each test
// takes stateMutex in its own body, so both resets run while the test does not hold it.
class AirportStoreTest : public ::testing::Test {
 protected:
  AirportStoreTest() { ResetSharedState(); }
  ~AirportStoreTest() override { ResetSharedState(); }
};

TEST_F(AirportStoreTest, PruningKeepsListedAirportsAndTheirPins) {
  std::lock_guard<std::mutex> lock(stateMutex);
  airportStates.airports["EDDF"];
  airportStates.airports["EDDM"];
  // A pin's key is nested: the kind of claim comes first, then the key of airport and runway. The
  // airport therefore sits in the middle, and pruning has to take the key apart twice.
  airportStates.claimPins[MakeCompositeKey("bar", MakeCompositeKey("EDDF", "25C"))] = {true, 1.0};
  airportStates.claimPins[MakeCompositeKey("bar", MakeCompositeKey("EDDM", "26R"))] = {true, 1.0};
  // A key that names no airport cannot belong to a listed one, so it goes with the first pruning.
  airportStates.claimPins["broken"] = {true, 1.0};
  PruneAirportStates({"EDDF"});
  EXPECT_EQ(airportStates.airports.size(), 1u);
  EXPECT_EQ(airportStates.claimPins.size(), 1u);
  EXPECT_EQ(airportStates.claimPins.count(MakeCompositeKey("bar", MakeCompositeKey("EDDF", "25C"))), 1u);
  PruneAirportStates({});
  EXPECT_TRUE(airportStates.airports.empty());
  EXPECT_TRUE(airportStates.claimPins.empty());
}

TEST_F(AirportStoreTest, ClearingTheClaimIndexKeepsTheAirportRecords) {
  std::lock_guard<std::mutex> lock(stateMutex);
  // The index is kept under the current code, while the second table remembers the code the
  // airport is called by. Both are cleared together.
  airportStates.claimIndex["UZSB"] = {"08"};
  airportStates.claimAirportNames["UZSB"] = "UTSB";
  airportStates.airports["EDDF"];
  ClearClaimIndex();
  EXPECT_TRUE(airportStates.claimIndex.empty());
  EXPECT_TRUE(airportStates.claimAirportNames.empty());
  EXPECT_EQ(airportStates.airports.size(), 1u);
}

TEST_F(AirportStoreTest, InopKeysComeFromTheMapsAndTheLastStatus) {
  std::lock_guard<std::mutex> lock(stateMutex);
  airportStates.airports["EDDF"].knownInopNames = {"B1"};
  // B1 is in both sets of EDDF and gives one key.
  airportStates.airports["EDDF"].inopNames = {"REL-R1", "B1"};
  airportStates.airports["EDDM"].inopNames = {"B9"};
  // The result replaces what the set held, so this entry must be gone afterwards.
  std::unordered_set<std::string> keys = {"stale"};
  CollectInopKeys(keys);
  EXPECT_EQ(keys, (std::unordered_set<std::string>{MakeCompositeKey("EDDF", "B1"), MakeCompositeKey("EDDF", "REL-R1"), MakeCompositeKey("EDDM", "B9")}));

  ownershipChanged.store(false);
  // The flag is raised only when the rebuilt set differs from the one before. The first rebuild
  // brings in three keys and raises it; exchange reads and lowers it, and the second rebuild finds
  // the same keys and leaves it down.
  RebuildInopKeys();
  EXPECT_EQ(inopKeys, keys);
  EXPECT_TRUE(ownershipChanged.exchange(false));
  RebuildInopKeys();
  EXPECT_FALSE(ownershipChanged.load());
}

// The runway records carry these codes, and the THL and REL claims and INOP
// keys are made of the codes the store holds: a retired code stays as it is.
TEST_F(AirportStoreTest, StateAirportsAreListedAsTheStoreHoldsThemSorted) {
  std::lock_guard<std::mutex> lock(stateMutex);
  airportStates.airports["UTSB"];
  airportStates.airports["UZSB"];
  airportStates.airports["EDDF"];
  // UTSB and UZSB are both listed, since neither is turned into the other. The sorting does not
  // depend on the order in which the records were made.
  EXPECT_EQ(ListStateAirports(), (std::vector<std::string>{"EDDF", "UTSB", "UZSB"}));
}



}  // namespace
