// The menu's settings rows as the controller clicks them: each cycles or
// flips its setting, saves settings.json and refreshes the clicked screen
// once; a pinned setting's row does nothing at all; the number rows open the
// host's edit box with the value; the navigation rows scroll and open
// sections. Also what the handler does with texts that are no command.
#include <climits>
#include <mutex>
#include <string>

#include "config/settings.h"
#include "state/keys.h"
#include "menu_fixture.h"

namespace {

using nlohmann::json;

using SettingsCommands = MenuTest;

TEST_F(SettingsCommands, CyclesBringEveryStoredValueIntoTheCycleAndAreSaved) {
  // Stored values may lie outside the cycle. The bar styles fit a count modulo 7 from 0: 6 gives
  // 0, and INT_MAX plus one, taken without overflow, is 2147483648, which leaves 2. The sizes fit
  // a cycle from 1 to 5: 7 leaves 2 and becomes 3, and INT_MIN, with its remainder made
  // non-negative, also leaves 2 and becomes 3.
  const struct {
    const char* command;
    std::atomic<std::int32_t>* setting;
    std::int32_t before;
    std::int32_t after;
    const char* key;
    json saved;
    bool showsOnScreens;
  } cases[] = {
      {"barvis", &barStyle, 6, 0, "barStyle", 0, false},
      {"barvis", &barStyle, 2, 3, "barStyle", 3, false},
      {"barvis", &barStyle, -1, 0, "barStyle", 0, false},
      {"barvis", &barStyle, INT_MAX, 2, "barStyle", 2, false},
      {"barsize", &barSize, 5, 1, "barSize", 1, false},
      {"barsize", &barSize, 3, 4, "barSize", 4, false},
      {"ihpdot", &ihpSize, 0, 1, "ihpSize", 1, true},
      {"ihpdot", &ihpSize, 7, 3, "ihpSize", 3, true},
      {"ihpdot", &ihpSize, INT_MIN, 3, "ihpSize", 3, true},
      {"ihphide", &hideIhp, 2, 0, "hideIhp", "none", true},
      {"ihphide", &hideIhp, 0, 1, "hideIhp", "auto", true},
      {"ihpdisp", &ihpDisplay, 2, 0, "ihpDisplay", "dots", true},
      {"ihpdisp", &ihpDisplay, 1, 2, "ihpDisplay", "combined", true},
      {"leadshow", &leadShow, 2, 0, "leadShow", 0, false},
      {"leadshow", &leadShow, 0, 1, "leadShow", 1, false},
      {"leadoff", &leadOffMode, 2, 0, "leadOffMode", 0, false},
      {"leadoff", &leadOffMode, 1, 2, "leadOffMode", 2, false},
  };
  for (const auto& c : cases) {
    c.setting->store(c.before);
    const std::uint64_t counter = Locked([] { return changeCounter; });
    const int refreshes = Refreshes();
    Command(c.command);
    EXPECT_EQ(c.setting->load(), c.after) << c.command << " on " << c.before;
    // The hideIhp and ihpDisplay settings are numbers in memory but words in the file, such as 1
    // and "auto".
    EXPECT_EQ(Settings()[c.key], c.saved) << c.command << " on " << c.before;
    EXPECT_EQ(Refreshes(), refreshes + 1) << c.command;
    // The counter has to move for the three IHP settings and stay still for the bar and lead
    // settings, although those are saved and refreshed just the same.
    EXPECT_EQ(Locked([] { return changeCounter; }) != counter, c.showsOnScreens) << c.command;
  }
}

TEST_F(SettingsCommands, FlipsAreSavedAndFlipBack) {
  const struct {
    const char* command;
    const char* key;
  } cases[] = {{"auto", "autoMode"},       {"vrntags", "showVrnTags"},      {"nehide", "hideNoentry"},
               {"unclhide", "hideUnclaimedBars"}, {"ihpunclhide", "hideUnclaimedIhp"}, {"aprondim", "apronDim"},
               {"lvphide", "cat23OnlyInLvp"}, {"thlsound", "thlSound"},        {"relshow", "relShow"},
               {"leadauto", "leadAuto"}};
  // The two saved values are compared with each other, so the loop needs no knowledge of the
  // defaults and leaves each setting as it found it.
  for (const auto& c : cases) {
    Command(c.command);
    const json once = Settings()[c.key];
    // A missing key reads as null, and get<bool> throws on anything but a boolean, so this has to
    // stop the test first.
    ASSERT_TRUE(once.is_boolean()) << c.key;
    Command(c.command);
    EXPECT_EQ(Settings()[c.key], !once.get<bool>()) << c.key;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_FALSE(autoMode);
    EXPECT_TRUE(showVrnTags);
  }
  // Ten rows clicked twice, with one refresh for each click.
  EXPECT_EQ(Refreshes(), 20);
}

TEST_F(SettingsCommands, APinnedSettingsRowChangesNothingWritesNothingAndDoesNotRefresh) {
  Pin("barStyle", 2);
  Pin("autoMode", true);
  // 6 is neither the pinned 2 nor the 0 that a step of the cycle would give, so either write would
  // show.
  barStyle.store(6);
  Command("barvis");
  Command("auto");
  EXPECT_EQ(barStyle.load(), 6);
  EXPECT_FALSE(Locked([] { return autoMode; }));
  EXPECT_EQ(SettingsText(), "") << "settings.json was written";
  EXPECT_EQ(Refreshes(), 0);
  EXPECT_TRUE(log_.Lines("screen command").empty());

  // Other rows still work, and a pin lifted lets the row act again.
  Command("barsize");
  EXPECT_EQ(Refreshes(), 1);
  // With this flag off the pins no longer hold, and the style goes on from 6 to 0.
  vaccInForce = false;
  Command("barvis");
  EXPECT_EQ(barStyle.load(), 0);
}

// A text that matches no command only refreshes the screen; a command whose
// parts cannot be split does nothing at all, not even that.
TEST_F(SettingsCommands, TextsThatAreNoCommandOnlyRefreshAndMalformedOnesDoNothing) {
  // The separator decides: "bar" alone is an unknown text and refreshes, while "bar" with a
  // separator is the bar command without its parts and does nothing. The literals are split after
  // \x1F because a hex escape takes in every hex digit that follows, such as the E of EDDF.
  const struct {
    std::string text;
    int refreshes;
  } cases[] = {
      {"", 1},
      {"barvisx", 1},
      {"barvis\x1F", 1},
      {"BARVIS", 1},
      {"xyz", 1},
      {"bar", 1},
      {"sect", 1},
      {"fpsup1", 1},
      {"scrollup\x1F", 1},
      {"bar\x1F", 0},
      {"bar\x1F" "EDDF", 0},
      {"bar\x1F" "EDDF\x1F", 0},
      {"bar\x1F\x1F" "25C", 0},
      {"bar\x1F" "EDDF\x1F" "25C\x1F" "x", 0},
      {"offrel\x1F" "EDDF\x1F" "25C", 0},
      {"offrel\x1F" "EDDF\x1F" "25C\x1F" "bar\x1F" "x", 0},
      {"sect\x1F", 0},
      {"sect\x1F" "bar\x1F" "x", 0},
      {"ap\x1F", 0},
      {"lvpap\x1F" "EDDF\x1F" "EDDM", 0},
  };
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Makes the controller eligible, so that the empty claim tables below are due to the malformed
    // texts and not to a missing right to claim.
    controllerEligible = true;
  }
  for (const auto& c : cases) {
    const int before = Refreshes();
    Command(c.text);
    EXPECT_EQ(Refreshes() - before, c.refreshes) << KeyForDisplay(c.text);
  }
  EXPECT_TRUE(openMenuSections.empty());
  EXPECT_TRUE(expandedClaimAirports.empty());
  // Held to the end of the test; std::mutex is not recursive, so a call added below that locks it
  // again would hang.
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_TRUE(claimOutbox.empty());
  EXPECT_TRUE(barClaims.empty());
  EXPECT_TRUE(generalNotice.text.empty());
}

TEST_F(SettingsCommands, NumberRowsOpenTheEditBoxOverTheRowWithTheValue) {
  const RECT row{30, 100, 250, 118};
  const struct {
    const char* command;
    int functionId;
    const char* initial;
  } cases[] = {{"thlhz", 7104, "12"},      {"relcantic", 7108, "3.0"},  {"reldepspd", 7109, "8"},
               {"relairborne", 7110, "300"}, {"relarrwin", 7111, "30"}, {"leadminisec", 7120, "5"}};
  for (const auto& c : cases) Command(c.command, row);
  // Asserted before the loop indexes the boxes, which are expected in the order of the clicks.
  ASSERT_EQ(menuHost_.editBoxes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(menuHost_.editBoxes[i].functionId, cases[i].functionId) << cases[i].command;
    EXPECT_EQ(menuHost_.editBoxes[i].initial, cases[i].initial) << cases[i].command;
    EXPECT_EQ(menuHost_.editBoxes[i].area.top, row.top);
    EXPECT_EQ(menuHost_.editBoxes[i].area.right, row.right);
  }
  EXPECT_EQ(SettingsText(), "") << "opening a box saves nothing";

  // A fraction is dropped from the horizon; a value far beyond any setting is
  // written out whole, never cut to a buffer.
  thlEngine.horizon = 12.9;
  relEngine.relAirborne = 1e300;
  Command("thlhz", row);
  Command("relairborne", row);
  // The loop above opened boxes 0 to 5, so these two are 6 and 7. The horizon of 12.9 is cut to
  // 12, not rounded to 13.
  EXPECT_EQ(menuHost_.editBoxes[6].initial, "12");
  // 1e300 in plain decimal is a 1 with 300 digits after it, 301 characters without a decimal
  // point.
  EXPECT_EQ(menuHost_.editBoxes[7].initial.size(), 301u);
  EXPECT_EQ(menuHost_.editBoxes[7].initial.substr(0, 2), "10");
}

TEST_F(SettingsCommands, ScrollingAndSections) {
  menuScroll = 3;
  Command("scrollup");
  // A click scrolls by five rows, as the two steps down to 10 show, so going up from 3 is held at
  // 0 instead of reaching -2.
  EXPECT_EQ(menuScroll, 0);
  Command("scrollup");
  EXPECT_EQ(menuScroll, 0);
  Command("scrolldown");
  Command("scrolldown");
  EXPECT_EQ(menuScroll, 10) << "the drawing keeps it in range, the click does not";

  // No split literal is needed here, because i is not a hex digit and ends the escape.
  Command("sect\x1Fihp");
  EXPECT_EQ(openMenuSections, (std::set<std::string>{"ihp"}));
  Command("sect\x1Fihp");
  EXPECT_TRUE(openMenuSections.empty());
  // Four scroll clicks and two section clicks; the second scroll up counts too, although it moved
  // nothing.
  EXPECT_EQ(Refreshes(), 6);
}

}  // namespace
