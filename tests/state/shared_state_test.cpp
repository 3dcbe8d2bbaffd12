#include "state/shared_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

TEST(ScopeId, TwentyCharactersOfLowerCaseHex) {
  EXPECT_EQ(FormatScopeId(0x1a2b, 0x1234567890abcdefULL), "es-00001a2b-90abcdef");
  EXPECT_EQ(FormatScopeId(0xFFFFFFFFu, 0), "es-ffffffff-00000000");
  EXPECT_EQ(scopeId.size(), 20u);
  EXPECT_TRUE(std::regex_match(scopeId, std::regex("es-[0-9a-f]{8}-[0-9a-f]{8}")));
}

// Other tests in this binary change the globals, so the values are read in a
// fresh run of the binary that runs this test alone.
static void ExpectInitialValues() {
  EXPECT_EQ(changeCounter, 1u);  // screens that start at 0 refresh on the first timer call
  EXPECT_EQ(lastConnectionType, -999);
  EXPECT_EQ(esConfig.leadOffAuthority, "scope");
  EXPECT_EQ(esConfig.statePushSec, 5);
  EXPECT_TRUE(esConfig.groundUpload);
  EXPECT_TRUE(esConfig.menu.empty());
  EXPECT_TRUE(esConfig.revision.empty());
  const LeadOnTuning t = leadOnTuning;
  const double expected[] = {400, 100, 80, 45, 150, 1.0, 2.0, 55, 60};
  const double actual[] = {t.reachM, t.sideDeg, t.coneDeg, t.maxGs, t.atBarM,
                           t.closeMs, t.moveGs, t.aheadDeg, t.aheadMinM};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
  EXPECT_EQ(thlEngine.horizon, 12.0);
  EXPECT_EQ(relEngine.relDepSpd, 4.115552);
  // The hazard speed and the rollout speed are two parameters, 30 and 80 kt.
  EXPECT_EQ(relEngine.fastSpeed, 15.43332);
  EXPECT_EQ(relEngine.V_ROLLOUT, 41.15552);
  EXPECT_EQ(barBaseScale, 1.0);
  EXPECT_EQ(lightStatusCache.name, "light status");
  EXPECT_EQ(airportMapCache.name, "airport map");
  EXPECT_EQ(runwayDataCache.name, "runway data");
}

TEST(SharedState, StartsAtItsInitialValues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ExpectInitialValues();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SharedState, WakeUpEndsAWaitAtOnce) {
  std::uint32_t seen;
  {
    std::lock_guard<std::mutex> lock(wakeMutex);
    seen = wakeCount;
  }
  WakePollThread();
  std::lock_guard<std::mutex> lock(wakeMutex);
  EXPECT_EQ(wakeCount, seen + 1);
}
