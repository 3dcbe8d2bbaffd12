// The token: what counts as one, the token file's text, and what a new token
// resets.
#include "config/token.h"

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "settings_fixture.h"
#include "state/shared_state.h"

// A byte order mark is dropped only as the very first bytes: after a leading blank it stays in the
// token, as the last case shows. Blank lines before the token are skipped, and blanks inside it
// are kept, so "a b c" comes through here although IsUsableToken refuses blanks.
TEST(CleanTokenText, ToleratesByteOrderMarkBlanksAndMoreLines) {
  struct Case {
    const char* raw;
    const char* token;
  } cases[] = {
      {"\xEF\xBB\xBF  abc \r\ndef", "abc"},
      {"abc\r\n", "abc"},
      {"abc", "abc"},
      {"\r\n\r\n\tabc\t \nx", "abc"},
      {"a b c  \n", "a b c"},
      {"\xEF\xBB\xBF", ""},
      {"\r\n", ""},
      {"", ""},
      {" \xEF\xBB\xBF" "abc", "\xEF\xBB\xBF" "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanTokenText(c.raw), c.token) << c.raw;
}

TEST(TokenText, UsableTokensAreVisibleAscii) {
  EXPECT_TRUE(IsUsableToken("abc-DEF_123.~!"));
  EXPECT_FALSE(IsUsableToken(""));
  EXPECT_FALSE(IsUsableToken("a b"));
  EXPECT_FALSE(IsUsableToken("a\tb"));
  EXPECT_FALSE(IsUsableToken("caf\xC3\xA9"));
  // 0x7F is still ASCII but a control character, so it marks the upper end of the visible range.
  EXPECT_FALSE(IsUsableToken("a\x7F"));
  EXPECT_EQ(TrimTokenText(" \t\r\nabc\n "), "abc");
  EXPECT_EQ(TrimTokenText("  "), "");
}

using SetTokenTest = SettingsFolder;

TEST_F(SetTokenTest, ANewTokenStartsItsVerdictOverAndForgetsClaims) {
  // The caller holds stateMutex across SetToken. std::mutex is not recursive, so SetToken must not
  // lock it again.
  std::lock_guard<std::mutex> lock(stateMutex);
  tokenAuth.authState = 2;
  tokenAuth.lastAttempt = 7;
  tokenAuth.probeLevel = 3;
  tokenAuth.nextTry = 99.0;
  tokenAuth.probeAttempt = 6;
  tokenAuth.rejectNoticeDue = true;
  tokenAuth.claimsRevoked = true;
  tokenAuth.claimsDropped = true;
  // The literals are split because a \x escape takes every hex digit that follows: unsplit, the E,
  // D, D and F of EDDF would join it.
  airportStates.claimPins["bar\x1f" "EDDF\x1f" "25C"] = ClaimPin{true, 1.0};
  airportStates.airports["EDDF"].revision = 4;
  barClaims["EDDF\x1f" "25C"] = true;
  barClaimOwners["EDDF\x1f" "25C"] = "EDDF_TWR";
  thlClaims["EDDF\x1f" "25C"] = true;
  // Lowered first, so that finding it raised afterwards can only be SetToken's doing.
  ownershipChanged.store(false);
  const std::uint32_t generation = tokenAuth.tokenGeneration;

  EXPECT_TRUE(SetToken(" new-token \r\n"));

  EXPECT_EQ(authToken, "new-token");
  EXPECT_EQ(tokenAuth.authState, 0);
  EXPECT_EQ(tokenAuth.tokenGeneration, generation + 1);
  EXPECT_EQ(tokenAuth.probeLevel, -1);
  EXPECT_EQ(tokenAuth.nextTry, 0.0);
  EXPECT_EQ(tokenAuth.probeAttempt, 0);
  // The 7 is lastAttempt from the setup, carried over rather than zeroed like probeAttempt.
  EXPECT_EQ(tokenAuth.settledAttempt, 7);
  EXPECT_FALSE(tokenAuth.rejectNoticeDue);
  EXPECT_FALSE(tokenAuth.claimsRevoked);
  EXPECT_FALSE(tokenAuth.claimsDropped);
  EXPECT_TRUE(airportStates.claimPins.empty());
  EXPECT_TRUE(airportStates.airports.empty());
  EXPECT_TRUE(barClaims.empty());
  EXPECT_TRUE(barClaimOwners.empty());
  EXPECT_TRUE(thlClaims.empty());
  EXPECT_TRUE(ownershipChanged.exchange(false));
}

TEST_F(SetTokenTest, TheSameTokenChangesNothingAndAnUnusableOneIsRefused) {
  std::lock_guard<std::mutex> lock(stateMutex);
  ASSERT_TRUE(SetToken("abc"));
  const std::uint32_t generation = tokenAuth.tokenGeneration;
  // A planted claim: it outlives the repeated and refused tokens, and goes once the token really
  // changes.
  barClaims["EDDF\x1f" "25C"] = true;
  EXPECT_TRUE(SetToken("abc"));
  EXPECT_FALSE(SetToken("a b"));
  EXPECT_FALSE(SetToken("abc\x01"));
  EXPECT_EQ(authToken, "abc");
  EXPECT_EQ(tokenAuth.tokenGeneration, generation);
  EXPECT_EQ(barClaims.size(), 1u);
  // Blank text trims to an empty token, which is accepted as removing the token, although
  // IsUsableToken refuses "".
  EXPECT_TRUE(SetToken(" \r\n"));
  EXPECT_EQ(authToken, "");
  EXPECT_TRUE(barClaims.empty());
}
