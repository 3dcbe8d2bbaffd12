// The FTG aircraft menu as built from a flight's facts: which rows, chips and
// buttons each state of the flight gets, which message shows, the armed
// second click, and how texts are fitted into the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/views/aircraft_menu.h"
#include "platform/sys/clock.h"
#include "util/log.h"

namespace {

// The starting point for the tests: an idle flight with nothing requested, at an airport that has
// standard routes. `me` matters because the menu compares it with the controller named in `by` and
// `ho`.
FtgMenuFacts MenuFlightFacts() {
  FtgMenuFacts f;
  f.icao = "KROC";
  f.callsign = "ASA123";
  f.me = "KROC_TWR";
  f.hasStdRoutes = true;
  return f;
}

// A chip without an id appears as its label in parentheses, so that a chip which does nothing when
// clicked still shows up in the comparison.
std::vector<std::string> MenuChipIds(const MenuRowLine& row) {
  std::vector<std::string> ids;
  for (const MenuChip& chip : row.chips) ids.push_back(chip.id.empty() ? "(" + chip.label + ")" : chip.id);
  return ids;
}

// A disabled slot becomes "-" whatever id it holds, so the list shows both what can be clicked and
// in which position.
std::vector<std::string> MenuSlotIds(const FtgAircraftMenu& menu) {
  std::vector<std::string> ids;
  for (const MenuSlot& slot : menu.slots) ids.push_back(slot.enabled ? slot.id : "-");
  return ids;
}

// The airport and callsign that follow a command, each after a 0x1F separator. The literals are
// split on purpose: a hex escape takes in every hex digit after it, so "\x1F" written directly
// before "ASA123" would swallow the A.
const std::string kMenuFlightFields = std::string("\x1F") + "KROC\x1F" + "ASA123";

// Each case changes a few facts of the idle flight and lists the chips of the first row, the five
// slots by position, the message and the accent colour.
TEST(AircraftMenu, EachStateOfTheFlightOffersItsOwnButtons) {
  struct Case {
    const char* name;
    FtgMenuFacts facts;
    std::vector<std::string> rteChips;
    std::vector<std::string> slots;
    std::string message;
    COLORREF accent;
  };
  std::vector<Case> cases;
  {
    FtgMenuFacts f = MenuFlightFacts();
    cases.push_back({"nothing yet", f, {"std", "route", "step"}, {"request", "-", "-", "-", "-"},
                     "A draft can be drawn before the pilot accepts", kMenuGrey});
  }
  {
    FtgMenuFacts f = MenuFlightFacts();
    f.hasStdRoutes = false;
    f.hasDraft = true;
    f.requested = true;
    cases.push_back({"requested with a draft", f, {"dedit"}, {"-", "dclear", "-", "-", "cancel"},
                     "Waiting for the pilot to accept", kMenuAmber});
  }
  {
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.hasRoute = true;
    f.remembered = true;
    cases.push_back({"running with a route", f, {"stdedit"}, {"fpstop" + kMenuFlightFields, "-", "hopick", "clear", "cancel"},
                     "", kMenuGreen});
  }
  {
    // With an unsent draft on a stopped flight, the first two slots go to resuming and to sending
    // the draft, so clearing the draft moves to a chip. The handoff was offered by this
    // controller, hence hocancel where hopick would be. The disconnected pilot decides the
    // message.
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.stopped = true;
    f.draftUnsent = true;
    f.ho = "KROC_GND";
    f.disc = true;
    cases.push_back({"stopped, draft unsent, handoff offered, pilot gone", f, {"dclear"},
                     {"fpgo" + kMenuFlightFields, "dconfirm", "hocancel", "clear", "cancel"}, "The pilot has disconnected",
                     kMenuAmber});
  }
  {
    // The same unsent draft on a flight that is not stopped: sending and clearing both fit into
    // the slots. Without standard routes the first chip is stdwhy instead of std.
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.hasDraft = true;
    f.draftUnsent = true;
    f.hasStdRoutes = false;
    cases.push_back({"active without a route, an unsent draft", f, {"stdwhy", "route", "step"},
                     {"dconfirm", "dclear", "hopick", "clear", "cancel"}, "", kMenuAmber});
  }
  {
    // Another controller's name is in `by`, which would normally block the menu; the orphan flag
    // opens it, but for adopting only.
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.orphan = true;
    f.by = "KROC_GND";
    cases.push_back({"orphan", f, {}, {"adopt", "-", "-", "-", "-"}, "Its controller left - ADOPT to take it over",
                     kMenuMagenta});
  }
  {
    // Because `ho` names this controller, the other controller's flight is not blocked: it can be
    // accepted in the first slot or rejected in the last.
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.by = "KROC_GND";
    f.ho = "KROC_TWR";
    cases.push_back({"handoff to me", f, {}, {"hoacc", "-", "-", "-", "horej"}, "Handoff offered by KROC_GND",
                     kMenuMagenta});
  }
  {
    // Join facts are set but this is no standard route build, so they must bring neither chips in
    // the first row nor a message about joins.
    FtgMenuFacts f = MenuFlightFacts();
    f.active = true;
    f.editing = true;
    f.previewHasEdges = true;
    f.previewRoute = "C A";
    f.joinCandidatesHere = true;
    f.joinCount = 3;
    f.joinPicked = 1;
    cases.push_back({"editing a route to a point", f, {}, {"confirm", "discard", "-", "-", "cancel"}, "", kMenuGreen});
  }
  // None of these states may block the menu, since a blocking line would hide the chips and
  // buttons being compared.
  for (const Case& c : cases) {
    const FtgAircraftMenu menu = BuildFtgAircraftMenu(c.facts);
    EXPECT_TRUE(menu.blocking.empty()) << c.name;
    EXPECT_EQ(MenuChipIds(menu.rows[0]), c.rteChips) << c.name;
    EXPECT_EQ(MenuSlotIds(menu), c.slots) << c.name;
    EXPECT_EQ(menu.message, c.message) << c.name;
    EXPECT_EQ(menu.accent, c.accent) << c.name;
  }
}

TEST(AircraftMenu, RowValuesNameTheRouteTheFlightHas) {
  // The facts are changed step by step to show which route wins: the stopped one, then the sent
  // one, then the draft, and last the text for no route. hasRoute stays set during the stop, yet
  // STOP is what shows.
  FtgMenuFacts f = MenuFlightFacts();
  f.active = true;
  f.stopped = true;
  f.hasRoute = true;
  f.stopRoute = "C A";
  EXPECT_EQ(BuildFtgAircraftMenu(f).rows[0].value, "STOP  C A");
  EXPECT_EQ(BuildFtgAircraftMenu(f).rows[0].colour, kMenuAmber);
  f.stopped = false;
  EXPECT_EQ(BuildFtgAircraftMenu(f).rows[0].value, "SENT") << "no names on the screen's network";
  f.hasRoute = false;
  f.hasDraft = true;
  f.draftRoute = "F E";
  EXPECT_EQ(BuildFtgAircraftMenu(f).rows[0].value, "DRAFT  F E");
  f.hasDraft = false;
  EXPECT_EQ(BuildFtgAircraftMenu(f).rows[0].value, "(no route)");

  FtgMenuFacts editing = MenuFlightFacts();
  editing.editing = true;
  EXPECT_EQ(BuildFtgAircraftMenu(editing).rows[0].value, "(pick a destination)");
  EXPECT_EQ(BuildFtgAircraftMenu(editing).slots[0].label, "SAVE") << "not active: the route is saved as a draft";
}

TEST(AircraftMenu, ABlockingLineReplacesEverythingElse) {
  FtgMenuFacts other = MenuFlightFacts();
  other.active = true;
  other.by = "KROC_GND";
  FtgAircraftMenu menu = BuildFtgAircraftMenu(other);
  EXPECT_EQ(menu.blocking, "Controlled by KROC_GND");
  EXPECT_TRUE(menu.rows[0].chips.empty());
  EXPECT_FALSE(menu.slots[0].enabled);

  // Both reasons to block hold here, and the missing network is the one reported.
  FtgMenuFacts noNetwork = MenuFlightFacts();
  noNetwork.networkUnavailable = true;
  noNetwork.pilotClient = true;
  EXPECT_EQ(BuildFtgAircraftMenu(noNetwork).blocking, "FTG unavailable - no network");
  FtgMenuFacts incapable = MenuFlightFacts();
  incapable.pilotClient = true;
  EXPECT_EQ(BuildFtgAircraftMenu(incapable).blocking, "Pilot not FTG capable");
  incapable.requested = true;
  EXPECT_TRUE(BuildFtgAircraftMenu(incapable).blocking.empty()) << "a requested flight is served anyway";
}

// A standard route being built: join chips while suggestions are on, the
// holding points as chips up to five and behind a list beyond.
TEST(AircraftMenu, AStandardRouteBeingBuiltOffersItsJoinsAndHolds) {
  // The same facts are carried through all the stages below, so each stage changes only what it is
  // about and inherits the rest.
  FtgMenuFacts f = MenuFlightFacts();
  f.active = true;
  f.editing = true;
  f.stdBuild = true;
  f.stdRouteName = "F2 DEP 28";
  f.suggestJoin = true;
  f.joinCandidatesHere = true;
  f.joinCount = 6;
  f.joinPicked = 2;
  f.holdCount = 5;
  f.holdIndex = 3;
  f.endChosen = true;
  f.noHoldCandidates = false;
  FtgAircraftMenu menu = BuildFtgAircraftMenu(f);
  EXPECT_EQ(menu.rows[0].value, "STD  F2 DEP 28");
  // Six joins are available but only the first four get a chip; drawing by hand always comes last.
  EXPECT_EQ(MenuChipIds(menu.rows[1]),
            (std::vector<std::string>{"stdjoin:0", "stdjoin:1", "stdjoin:2", "stdjoin:3", "stdhand"}));
  // joinPicked only highlights a suggestion. Until joinChosen is set the route cannot be sent,
  // which is why the first slot stays disabled below.
  EXPECT_TRUE(menu.rows[1].chips[2].selected);
  // Five holding points still get a chip each, and the sixth chip is the end of the route.
  EXPECT_EQ(MenuChipIds(menu.rows[2]),
            (std::vector<std::string>{"stdhp:0", "stdhp:1", "stdhp:2", "stdhp:3", "stdhp:4", "stdhp:-1"}));
  EXPECT_TRUE(menu.rows[2].chips[3].selected);
  EXPECT_FALSE(menu.slots[0].enabled) << "SEND waits for a chosen join";
  EXPECT_EQ(menu.message, "Select a join route or manually draw it");

  // Seven holding points are too many for single chips: the row keeps the current one, a chip that
  // opens the full list, and the end of the route.
  f.joinChosen = true;
  f.holdCount = 7;
  menu = BuildFtgAircraftMenu(f);
  EXPECT_EQ(MenuChipIds(menu.rows[2]), (std::vector<std::string>{"stdhp:3", "stdhpick", "stdhp:-1"}));
  EXPECT_EQ(menu.rows[2].chips[1].label, "ALL 7 >");
  EXPECT_EQ(menu.slots[0].id, "confirm");
  EXPECT_EQ(menu.message, "");

  // With no holding point one chip is left, selected but not clickable, since the end of the route
  // is the only possible end. joinChosen is still set from the stage before, so the message can
  // move on to the missing hold.
  f.holdCount = 0;
  f.manualJoin = true;
  menu = BuildFtgAircraftMenu(f);
  ASSERT_EQ(menu.rows[2].chips.size(), 1u);
  EXPECT_FALSE(menu.rows[2].chips[0].enabled);
  EXPECT_TRUE(menu.rows[2].chips[0].selected);
  EXPECT_EQ(menu.message, "No holding point ahead on this route");
  EXPECT_TRUE(menu.rows[1].chips.back().selected) << "MANUAL is on";

  // A single suggestion with an empty path means there is nothing to join: the row says so and
  // offers only drawing by hand.
  f.joinCount = 1;
  f.firstJoinEmpty = true;
  f.manualJoin = false;
  menu = BuildFtgAircraftMenu(f);
  EXPECT_EQ(menu.rows[1].value, "on the route");
  EXPECT_EQ(MenuChipIds(menu.rows[1]), std::vector<std::string>{"stdhand"});
}

// The note that says why a second click is asked for stays under the armed
// line; a note that only informs does not.
TEST(AircraftMenuMessage, ASecondClickKeepsTheWarningItIsAskedForBeneathIt) {
  const std::string warning = "No way in: the greens begin at node 6626, 99 m from LOT4KM";
  // The arguments are the message of the flight's state, the note or null, the note's level (1
  // warns, 0 informs) and the command armed for a second click, empty when none is.
  const MenuMessage armed = ResolveMenuMessage("", &warning, 1, "confirm");
  EXPECT_EQ(armed.text, "Click again to send it anyway");
  EXPECT_EQ(armed.beneath, warning);
  EXPECT_TRUE(armed.warns);
  const std::string info = "Click nodes to draw the way in - Ctrl+click removes one";
  EXPECT_EQ(ResolveMenuMessage("", &info, 0, "stdhand").beneath, "");
  EXPECT_EQ(ResolveMenuMessage("", nullptr, 0, "confirm").beneath, "");
  EXPECT_EQ(ResolveMenuMessage("", &warning, 1, "").beneath, "") << "not armed: the note itself is the message";
}

TEST(AircraftMenuMessage, ANoteWinsOverTheStateAndASecondClickOverBoth) {
  const std::string note = "Runway data changed - edit the route to rebuild it";
  EXPECT_EQ(ResolveMenuMessage("Waiting", nullptr, 0, "").text, "Waiting");
  EXPECT_FALSE(ResolveMenuMessage("Waiting", nullptr, 0, "").warns);
  EXPECT_EQ(ResolveMenuMessage("Waiting", &note, 0, "").text, note);
  EXPECT_FALSE(ResolveMenuMessage("Waiting", &note, 0, "").warns);
  EXPECT_TRUE(ResolveMenuMessage("Waiting", &note, 1, "").warns);
  // The note only informs, yet the result warns: an armed second click does so whatever the level
  // of the note it covers.
  const MenuMessage armed = ResolveMenuMessage("Waiting", &note, 0, "clear");
  EXPECT_EQ(armed.text, "Click again to clear route");
  EXPECT_TRUE(armed.warns);
  // A command may carry a value after the colon, and the value can matter: -1 gets words of its
  // own. A command with no words of its own falls back to "do it".
  EXPECT_EQ(ClickAgainAction("stdhp:-1"), "run the greens past the holding point this route names");
  EXPECT_EQ(ClickAgainAction("hoto:X"), "do it");
}

TEST(AircraftMenuMessage, ASecondClickCountsForThreeSecondsForTheSameFlight) {
  // The arming is a global that outlives a test, so it is cleared first.
  DisarmClickAgain();
  EXPECT_FALSE(IsClickAgain("clear", "KROC", "ASA123")) << "nothing armed";
  // Mind the order: the struct takes the callsign before the airport, while IsClickAgain takes the
  // airport before the callsign. All are strings, so a swap would compile.
  clickAgain = FtgClickAgain{"clear", "ASA123", "KROC", NowSeconds()};
  // The clock is advanced in nanoseconds: 2.9 s here, just inside the limit, and 0.2 s more below
  // makes 3.1 s, just past it.
  AdvanceClockForTest(2'900'000'000);
  EXPECT_TRUE(IsClickAgain("clear", "KROC", "ASA123"));
  EXPECT_FALSE(IsClickAgain("clear", "KROC", "DAL1")) << "another flight";
  EXPECT_FALSE(IsClickAgain("cancel", "KROC", "ASA123"));
  AdvanceClockForTest(200'000'000);
  EXPECT_FALSE(IsClickAgain("clear", "KROC", "ASA123"));
  EXPECT_TRUE(clickAgain.command.empty()) << "a stale arming is forgotten";
}

// Seven pixels a character, as a font without kerning would measure.
int SevenPixelText(const std::string& text) { return 7 * static_cast<int>(text.size()); }

TEST(MenuTexts, AMessageWrapsIntoTwoLinesAndTheSecondIsCut) {
  EXPECT_TRUE(WrapMenuMessage("", SevenPixelText, 220).empty());
  // At 7 px a character, 220 px hold 31 characters. This text has exactly 31 (217 px), so it tests
  // the longest line that must not be broken.
  EXPECT_EQ(WrapMenuMessage("Waiting for the pilot to accept", SevenPixelText, 220),
            std::vector<std::string>{"Waiting for the pilot to accept"});
  const std::vector<std::string> lines = WrapMenuMessage(
      "The greens do NOT reach C-22 (31 m short) - do not send this, draw the route again to the hold", SevenPixelText,
      220);
  ASSERT_EQ(lines.size(), 2u);
  // The line has 28 characters; adding a blank and "(31" would make 32, one too many.
  EXPECT_EQ(lines[0], "The greens do NOT reach C-22");
  // The dots count towards the width, so the cut text and its dots together must stay within the
  // line.
  EXPECT_LE(SevenPixelText(lines[1]), 220);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "...");
  // One word longer than a line goes to the second line, cut.
  const std::vector<std::string> word = WrapMenuMessage(std::string(40, 'X'), SevenPixelText, 220);
  ASSERT_EQ(word.size(), 2u);
  // 28 characters and three dots fill the 31 that fit.
  EXPECT_EQ(word[1], std::string(28, 'X') + "...");
}

// A note reads whole, however many lines it takes; only a word wider than
// a line is cut.
TEST(MenuTexts, ANoteWrapsIntoAsManyLinesAsItTakes) {
  // Unlike a message, a note may take more than two lines. The last case shows that an overlong
  // word is cut on a line of its own and that the text after it still follows.
  const struct {
    std::string note;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"Waiting for the pilot to accept", {"Waiting for the pilot to accept"}},
      {"The greens do NOT reach A-23 (594 m short) - do not send this. No way in: the greens begin at node 6626, "
       "99 m from LOT4KM",
       {"The greens do NOT reach A-23", "(594 m short) - do not send", "this. No way in: the greens",
        "begin at node 6626, 99 m from", "LOT4KM"}},
      {"Via " + std::string(40, 'X') + " left", {"Via", std::string(28, 'X') + "...", "left"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapMenuNote(c.note, SevenPixelText, 220), c.lines) << c.note;

  const std::string note = "No way in: the greens begin at node 6626, 99 m from LOT4KM";
  // textIsNote is set only when the main text is the note itself, so it is false for the state's
  // message and for an armed line with the note beneath.
  EXPECT_TRUE(ResolveMenuMessage("Waiting", &note, 1, "").textIsNote);
  EXPECT_FALSE(ResolveMenuMessage("Waiting", nullptr, 0, "").textIsNote);
  EXPECT_FALSE(ResolveMenuMessage("Waiting", &note, 1, "confirm").textIsNote) << "the armed line; the note beneath";
}

TEST(MenuTexts, ARowValueLosesWordsThenCharactersToFit) {
  EXPECT_EQ(FitRowValue("SENT  C A", SevenPixelText, 174), "SENT  C A");
  // 100 px hold 14 characters. Keeping B2 would give "SENT  C A B2 +3", 15 characters, so four
  // names are dropped and counted.
  EXPECT_EQ(FitRowValue("SENT  C A B2 F E G", SevenPixelText, 100), "SENT  C A +4");
  // Even the only name is dropped rather than cut, as long as there is a word before it to keep.
  EXPECT_EQ(FitRowValue("DRAFT  TANGOWHISKEY", SevenPixelText, 100), "DRAFT +1");
  // With no blank to break at, characters go instead: 70 px hold ten, seven letters and three
  // dots.
  EXPECT_EQ(FitRowValue("STOPPEDROUTEWITHNAMES", SevenPixelText, 70), "STOPPED...");
  EXPECT_TRUE(TextFits(nullptr, "123456", 36)) << "6 px a character when it cannot be measured";
  // Without a way to measure, the width is estimated at 7 px a character, 42 for six, while the
  // fit test above allows 6. The two estimates are separate and one cannot be worked out from the
  // other.
  EXPECT_EQ(TextWidth(nullptr, "123456"), 42);
  // Nothing dropped gives an empty text, so the suffix can be appended without checking the count
  // first.
  EXPECT_EQ(MoreSuffix(0), "");
  EXPECT_EQ(MoreSuffix(3), " +3");
}

}  // namespace
