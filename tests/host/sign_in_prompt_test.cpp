// The sign-in prompt the host timer shows when the worker asks for it: only
// while no token is set and no browser sign-in runs, and then loudly.
#include "config/token.h"
#include "timer_fixture.h"

namespace {

const char* const kPrompt =
    "no token yet - opening Varnoke in your browser; sign in with VATSIM and approve, and the token comes back on "
    "its own";

TEST_F(TimerTest, TheSignInPromptOpensTheBrowserSignInAndFlashes) {
  Load();
  signInPromptDue.store(true);
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{kPrompt}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (std::vector<bool>{true, true, false, true, false}));
  EXPECT_TRUE(deviceLinkRequested.exchange(false));
}

TEST_F(TimerTest, WithATokenSetTheSignInPromptSaysNothing) {
  Load();
  Locked([] { return SetToken("T1"); });
  signInPromptDue.store(true);
  Tick();
  EXPECT_TRUE(Chat().empty());
  EXPECT_FALSE(deviceLinkRequested.load());
}

}  // namespace
