// The lead-on pick and IHP commands as the controller clicks them: a pick
// window's rows, a mini window's lines, buttons and close mark, and the
// menu's "All IHP automatic" and "Close all mini windows", with what each
// changes, logs and refuses.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lead_on_fixture.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "state/unread_light_status.h"

namespace {

// Sends the ids that pick windows, mini windows and the menu register, and reads the outcome from
// the shared state: a bit mask of picked lines for each bar, the bar table, the outbox of light
// commands, the mini windows and the log. A pick sets the line's bit, drops the red bar if it is
// lit, queues one clear for the service and may open a mini window. The rows of a pick window,
// "lom", act only while that window is open, so tests that replace the map open new ones. Shared
// state is read and changed inside Locked.
class LeadOnCommands : public LeadOnWindowTest {
 protected:
  // Both bars start lit so that a drop can be seen. B1 has three lines and B2 has none. A mini
  // window lives 20 seconds here, and only B1's pick window is pinned.
  LeadOnCommands() {
    StopBar lit = PixelBar("B1", {{100, 150}, {140, 150}});
    lit.on = true;
    StopBar plain = PixelBar("B2", {{100, 200}, {140, 200}});
    plain.on = true;
    SetMap({lit, plain},
           {PixelLine("B1", "B1-1", {{110, 150}, {110, 100}}), PixelLine("B1", "B1-2", {{120, 150}, {160, 100}}),
            PixelLine("B1", "B1-3", {{130, 150}, {200, 150}})});
    leadMiniSec.store(20);
    PlacePickWindow("EDDF", "B1", 10, 10, 1);
    PlacePickWindow("EDDF", "B2", 10, 200, 0);
  }

  // Stands for a click on a row of the bar's pick window. Line numbers in the item count from 0,
  // so "pick:2" is the third line.
  void Item(const std::string& bar, const std::string& item) { Command(Key({"lom", "EDDF", bar, item})); }

  // Bit n stands for the line with index n. 0xDEAD means that no pick is stored for the bar, which
  // differs from a stored 0, left when all its lines were switched off.
  static std::uint32_t Mask(const std::string& bar) {
    return Locked([&] {
      const auto it = leadOnPicks.find(Key({"EDDF", bar}));
      return it == leadOnPicks.end() ? std::uint32_t{0xDEAD} : it->second;
    });
  }
  // The bar must be on the map: the found pointer is used without a check.
  static bool BarOn(const std::string& bar) { return Locked([&] { return FindStopBar(barTable, "EDDF", bar)->on; }); }
  static bool HasMiniWindow(const std::string& bar) {
    return Locked([&] { return leadOnMiniWindows.count(Key({"EDDF", bar})) == 1; });
  }
  // A copy made under the lock, so later commands do not change what a test has already taken.
  static std::vector<LightCommand> Outbox() {
    return Locked([] { return std::vector<LightCommand>(lightCommandOutbox.begin(), lightCommandOutbox.end()); });
  }
  std::vector<std::string> Log(const std::string& prefix) const { return log_.Lines(prefix); }
};

TEST_F(LeadOnCommands, APickTogglesItsLineDropsTheBarAndOpensTheMiniWindow) {
  // Automatic mode with 30 seconds: the drop has to set the time at which the bar lights again.
  autoMode = true;
  autoMode_time = 30;
  // The bar is marked as lit by hand, so the test can see that the pick removes the mark.
  Locked([] { return manualOnBars.insert(Key({"EDDF", "B1"})).second; });
  const int refreshes = host_.refreshRequests;
  Item("B1", "pick:2");
  // Index 2 gives 1 << 2 = 4.
  EXPECT_EQ(Mask("B1"), 4u);
  EXPECT_FALSE(BarOn("B1"));
  const std::vector<LightCommand> commands = Outbox();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].name, "B1");
  EXPECT_FALSE(commands[0].on);
  EXPECT_TRUE(commands[0].partners.empty());
  Locked([] {
    const std::string key = Key({"EDDF", "B1"});
    EXPECT_EQ(manualOnBars.count(key), 0u);
    // The due time is in nanoseconds of the steady clock. Turned into seconds it must be 30 from
    // now, with one second allowed for the run.
    EXPECT_NEAR(static_cast<double>(autoRelightDue.at(key) - SteadyNanoseconds()) / 1e9, 30.0, 1.0);
    const LeadOnMiniWindow& window = leadOnMiniWindows.at(key);
    EXPECT_FALSE(window.shown || window.asked) << "unpinned";
    EXPECT_NEAR(static_cast<double>(window.expiresAt - SteadyNanoseconds()) / 1e9, 20.0, 1.0);
    return 0;
  });
  EXPECT_GT(host_.refreshRequests, refreshes);

  // Picked again: the line goes off, and the bar, lit again meanwhile, stays.
  Locked([] {
    // The bar is lit again and the mini windows are gone, so a second drop or a new window caused
    // by the next click would show.
    EditStopBar(barTable, "EDDF", "B1")->on = true;
    leadOnMiniWindows.clear();
    return 0;
  });
  Item("B1", "pick:2");
  EXPECT_EQ(Mask("B1"), 0u);
  EXPECT_TRUE(BarOn("B1"));
  EXPECT_FALSE(HasMiniWindow("B1"));
  EXPECT_EQ(Log("lead-on EDDF/B1 -> "), (std::vector<std::string>{"lead-on EDDF/B1 -> line 3 on (mask 4)",
                                                                   "lead-on EDDF/B1 -> line 3 off (mask 0)"}));
}

TEST_F(LeadOnCommands, AllAndOffActOnEveryLineOfTheBar) {
  Item("B1", "off");
  EXPECT_EQ(Mask("B1"), 0u);
  EXPECT_TRUE(BarOn("B1")) << "all off does not drop the bar";
  Item("B1", "all");
  // Three lines give 1 + 2 + 4 = 7.
  EXPECT_EQ(Mask("B1"), 7u);
  EXPECT_FALSE(BarOn("B1"));
  EXPECT_TRUE(HasMiniWindow("B1"));
  // A bar without lines: nothing to light, yet the bar drops as asked.
  Item("B2", "all");
  // A mask of 0 is stored although there was no line to light, and without a lit line no mini
  // window opens.
  EXPECT_EQ(Mask("B2"), 0u);
  EXPECT_FALSE(BarOn("B2"));
  EXPECT_FALSE(HasMiniWindow("B2"));
  EXPECT_EQ(Log("lead-on EDDF/"),
            (std::vector<std::string>{"lead-on EDDF/B1 -> all off", "lead-on EDDF/B1 -> all lines on",
                                      "lead-on EDDF/B2 -> all lines on"}));
}

// Each clear a pick queues carries a stamp of its own, as a click's does:
// two clears of the bar that both go out unanswered keep a record each, so
// the second never stands for the first while it may still land.
TEST_F(LeadOnCommands, EveryPickClearHasItsOwnStampAndRecord) {
  struct Case {
    const char* name;
    std::string first;   // the command of the first clear
    std::string second;  // of the second, the bar lit again in between
  } cases[] = {
      {"pick rows", Key({"lom", "EDDF", "B1", "pick:0"}), Key({"lom", "EDDF", "B1", "pick:1"})},
      {"all lead-ons ON", Key({"lom", "EDDF", "B1", "all"}), Key({"lom", "EDDF", "B1", "all"})},
      {"mini window lines", Key({"lmp", "EDDF", "B1", "0"}), Key({"lmp", "EDDF", "B1", "1"})},
      {"mini window buttons", Key({"lmb", "EDDF", "B1", "0"}), Key({"lmb", "EDDF", "B1", "1"})},
      {"a pick row, then a button", Key({"lom", "EDDF", "B1", "pick:0"}), Key({"lmb", "EDDF", "B1", "1"})},
  };
  const std::string key = Key({"EDDF", "B1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from nothing: old records would add to the count, and a line left picked
    // would be switched off by its row instead of queuing a clear.
    Locked([&] {
      lightCommandOutbox.clear();
      unansweredBarCommands.clear();
      leadOnPicks.clear();
      return EditStopBar(barTable, "EDDF", "B1")->on = true;
    });
    Command(c.first);
    // Without this the bar would already be dark at the second pick, and there would be no bar to
    // clear.
    Locked([] { return EditStopBar(barTable, "EDDF", "B1")->on = true; });
    Command(c.second);
    const std::vector<LightCommand> commands = Outbox();
    ASSERT_EQ(commands.size(), 2u);
    // The stamp must be set, and the two must differ, since the records below are kept by stamp.
    EXPECT_NE(commands[0].stamp, 0u);
    EXPECT_NE(commands[0].stamp, commands[1].stamp);
    // Both go out and get no answer, as the light lane books them.
    const std::size_t records = Locked([&] {
      for (const LightCommand& command : commands) {
        // Each command is noted as sent and then as ended without an answer. If both had the same
        // stamp, one record would stand for the two.
        NoteBarCommandSent(key, command.on, command.stamp, false, "16:02:11");
        NoteBarCommandEnded(key, command.on, command.stamp, /*answered=*/false, SteadyNanoseconds());
      }
      return unansweredBarCommands.at(key).unanswered.size();
    });
    EXPECT_EQ(records, 2u);
  }
}

TEST_F(LeadOnCommands, AnIhpRowSwitchesTheIhpWithItsLinkedIhps) {
  // Controllable IHPs share the link "G", while the other kind gets none and must refuse the
  // controller's command.
  auto ihp = [&](const std::string& id, bool controllable) {
    StopBar bar = PixelBar(id, {{100, 250}, {140, 250}});
    bar.type = "ihp";
    bar.ihpControllable = controllable;
    bar.link = controllable ? "G" : "";
    return bar;
  };
  StopBar plainPartner = PixelBar("P1", {{200, 250}, {240, 250}});
  plainPartner.link = "G";
  SetMap({ihp("I1", true), ihp("I2", true), plainPartner, ihp("I3", true), ihp("J1", false)}, {});
  // The rows act through an open pick window, so one is placed for each IHP that is clicked.
  PlacePickWindow("EDDF", "I1", 10, 10, 0);
  PlacePickWindow("EDDF", "J1", 10, 10, 0);

  Item("J1", "ihp:on");
  EXPECT_TRUE(Outbox().empty());
  Item("I1", "ihp:on");
  const std::vector<LightCommand> commands = Outbox();
  // The linked group goes out as one command under the clicked IHP's name, not as one for each
  // member.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].name, "IHP-I1");
  EXPECT_EQ(commands[0].ihpState, 1);
  Locked([&] {
    for (const char* id : {"I1", "I2", "I3"}) {
      EXPECT_EQ(FindStopBar(barTable, "EDDF", id)->ihpState, 1) << id;
      // Every linked IHP waits on the sequence number of that one command, so its answer can
      // settle all of them.
      EXPECT_EQ(pendingIhpCommands.at(Key({"EDDF", id})).sequence, commands[0].ihpSequence) << id;
    }
    EXPECT_EQ(pendingIhpCommands.count(Key({"EDDF", "P1"})), 0u) << "a plain bar does not follow an IHP";
    return 0;
  });
  Item("I1", "ihp:auto");
  // The states are 1 for on, -1 for off and 0 for automatic. The partner I2 follows back to
  // automatic as well.
  EXPECT_EQ(Locked([] { return FindStopBar(barTable, "EDDF", "I2")->ihpState; }), 0);
  EXPECT_EQ(Log("ihp "), (std::vector<std::string>{"ihp EDDF/J1: refused - automatic here (no ATC override)",
                                                    "ihp EDDF/I1 -> ON (linked: 3 partners pended)",
                                                    "ihp EDDF/I1 -> automatic (linked: 3 partners pended)"}));
}

TEST_F(LeadOnCommands, ANoEntryBarsLinesAreLockedButItsIhpIsNot) {
  StopBar noEntry = PixelBar("N1", {{100, 250}, {140, 250}});
  // The name differs from the id here, so the notice shows which of the two it uses.
  noEntry.name = "N1 west";
  noEntry.noentry = true;
  noEntry.type = "bar+ihp";
  noEntry.ihpControllable = true;
  SetMap({noEntry}, {PixelLine("N1", "N1-1", {{110, 250}, {110, 200}})});
  PlacePickWindow("EDDF", "N1", 10, 10, 0);
  Item("N1", "pick:0");
  EXPECT_EQ(Mask("N1"), 0xDEADu) << "no pick stored";
  EXPECT_EQ(Locked([] { return generalNotice.text; }), "N1 west @ EDDF: No entry - the red is locked");
  // The same window still switches the IHP part of this bar: the lock is on the red and its lines
  // only.
  Item("N1", "ihp:off");
  EXPECT_EQ(Locked([] { return FindStopBar(barTable, "EDDF", "N1")->ihpState; }), -1);
}

TEST_F(LeadOnCommands, ClicksOnAWindowThatMayNoLongerActCloseItQuietly) {
  const struct {
    const char* name;
    void (*change)();
  } cases[] = {
      {"the runway was released", [] { barClaims.clear(); }},
      {"the controller is no longer eligible", [] { controllerEligible = false; }},
      {"the bar left the map", [] { barTable.erase(barTable.begin()); }},
  };
  // Taken before the first change, because one of the cases removes B1 from the map.
  const std::vector<StopBar> bars = Locked([] { return barTable.Read(); });
  for (const auto& c : cases) {
    // The click of the case before closed the window, so it is opened again.
    PlacePickWindow("EDDF", "B1", 10, 10, 1);
    Locked([&] {
      c.change();
      return 0;
    });
    const int refreshes = host_.refreshRequests;
    Item("B1", "pick:0");
    EXPECT_EQ(FindPickWindow("EDDF", "B1"), nullptr) << c.name;
    EXPECT_EQ(Mask("B1"), 0xDEADu) << c.name;
    // The window closes without a redraw being asked for, and without a pick being stored.
    EXPECT_EQ(host_.refreshRequests, refreshes) << c.name;
    // Back as it was for the next case.
    ClaimRunway("25C");
    Locked([&] {
      controllerEligible = true;
      barTable = bars;
      return 0;
    });
  }
  // A click on a window closed meanwhile does nothing at all.
  const int refreshes = host_.refreshRequests;
  // B9 never had a pick window, which to the command is the same as one closed in the meantime.
  Item("B9", "pick:0");
  EXPECT_EQ(host_.refreshRequests, refreshes);
  // "why" only redraws; "close" closes.
  Item("B2", "why");
  EXPECT_NE(FindPickWindow("EDDF", "B2"), nullptr);
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  Item("B2", "close");
  EXPECT_EQ(FindPickWindow("EDDF", "B2"), nullptr);
}

TEST_F(LeadOnCommands, APickOfALineTheBarNoLongerHasDropsNothing) {
  Item("B1", "pick:3");
  // The mini window's button with an index past the end does nothing either, but without a log
  // line: the log below holds just the pick window's.
  Command(Key({"lmb", "EDDF", "B1", "7"}));
  EXPECT_EQ(Mask("B1"), 0xDEADu);
  EXPECT_TRUE(BarOn("B1"));
  EXPECT_EQ(Log("lead-on EDDF/B1"),
            (std::vector<std::string>{"lead-on EDDF/B1: line 4 is not at this bar - nothing picked"}));
}

// An out-of-service line is picked from nowhere, and each click on it says
// why: the bar stays lit and the mask as it was. The map's mark and the
// service's INOP list count alike.
TEST_F(LeadOnCommands, AnOutOfServiceLinePicksNothingAndSaysWhy) {
  Locked([] {
    // The lines stand in the order given to SetMap, so index 1 is B1-2.
    leadOnLines[1].inop = true;                                  // line 2, by the map
    inopKeys.insert(Key({"EDDF", "LEAD-B1-3"}));                 // line 3, by the service
    return 0;
  });
  const struct {
    std::string command;
    int line;
  } cases[] = {
      {Key({"lom", "EDDF", "B1", "inop:1"}), 2},
      {Key({"lom", "EDDF", "B1", "pick:1"}), 2},
      {Key({"lom", "EDDF", "B1", "pick:2"}), 3},
      {Key({"lmb", "EDDF", "B1", "1"}), 2},
      {Key({"lmb", "EDDF", "B1", "2"}), 3},
  };
  for (const auto& c : cases) {
    // The count before each click shows that every one of them logs its own line, even when the
    // text is the same as before.
    const std::size_t before = Log("lead-on EDDF/B1").size();
    Command(c.command);
    EXPECT_EQ(Log("lead-on EDDF/B1").size(), before + 1) << KeyForDisplay(c.command);
    EXPECT_EQ(Log("lead-on EDDF/B1").back(),
              "lead-on EDDF/B1: line " + std::to_string(c.line) + " is out of service (INOP) - nothing picked");
  }
  EXPECT_EQ(Mask("B1"), 0xDEADu);
  EXPECT_TRUE(BarOn("B1"));
  EXPECT_TRUE(Outbox().empty());
  EXPECT_FALSE(HasMiniWindow("B1"));
  // The line in service still picks.
  Item("B1", "pick:0");
  EXPECT_EQ(Mask("B1"), 1u);
  // inopKeys is a global set, so the key put in above is taken out again at the end.
  Locked([] { return inopKeys.erase(Key({"EDDF", "LEAD-B1-3"})); });
}

TEST_F(LeadOnCommands, AMiniWindowClickPicksTheLineDrawnNearestWhicheverAreaTookIt) {
  screen_->leadOnPolygons = {{Key({"EDDF", "B1"}), 1, {{110, 150}, {110, 100}}},
                             {Key({"EDDF", "B1"}), 2, {{120, 150}, {160, 100}}},
                             {Key({"EDDF", "B2"}), 1, {{150, 120}, {150, 100}}}};
  // Sent by line 1's hit area, nearer to line 2's segment.
  Command(Key({"lmp", "EDDF", "B1", "0"}), POINT{140, 120});
  EXPECT_EQ(Mask("B1"), 2u);
  EXPECT_FALSE(BarOn("B1"));
  // Without a line drawn for the bar, the area's own line.
  screen_->leadOnPolygons.clear();
  Command(Key({"lmp", "EDDF", "B1", "2"}), POINT{140, 120});
  // With nothing drawn the index in the id decides: 2 gives 1 << 2 = 4. The mask goes from 2 to 4
  // and not to 6, since a pick in a mini window replaces the lines picked before.
  EXPECT_EQ(Mask("B1"), 4u);
  Command(Key({"lmb", "EDDF", "B1", "0"}));
  EXPECT_EQ(Mask("B1"), 1u);
  EXPECT_EQ(Log("lead-on EDDF/B1 -> "),
            (std::vector<std::string>{"lead-on EDDF/B1 -> line 2 (picked, bar cleared)",
                                      "lead-on EDDF/B1 -> line 3 (picked, bar cleared)",
                                      "lead-on EDDF/B1 -> line 1 (picked, bar cleared)"}));

  // A malformed id does nothing, not even a redraw.
  const int refreshes = host_.refreshRequests;
  // These ids end before the line number, the second even before the bar.
  Command("lmp\x1F" "EDDF\x1F" "B1");
  Command("lmb\x1F" "EDDF");
  EXPECT_EQ(host_.refreshRequests, refreshes);
}

TEST_F(LeadOnCommands, AMiniWindowPickOpensItsWindowWhateverTheIndicatorsShow) {
  leadShow.store(0);
  // A time of 0 seconds means no expiry, which is stored as the largest 64-bit value.
  leadMiniSec.store(0);
  Command(Key({"lmb", "EDDF", "B1", "1"}));
  ASSERT_TRUE(HasMiniWindow("B1"));
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.at(Key({"EDDF", "B1"})).expiresAt; }),
            std::numeric_limits<std::int64_t>::max())
      << "until the bar is lit again";
  // A pick window's pick opens none while the indicators are off.
  Item("B1", "pick:0");
  // A pick window's row adds to the mask, here 2 + 1 = 3, where the mini window's button would
  // have replaced it.
  EXPECT_EQ(Mask("B1"), 3u);
  // The window opened by the button is removed, so the next check sees only what the row's pick
  // does.
  Locked([] { return leadOnMiniWindows.erase(Key({"EDDF", "B1"})); });
  Item("B1", "pick:2");
  EXPECT_FALSE(HasMiniWindow("B1"));
}

TEST_F(LeadOnCommands, MiniWindowsCloseOneByOneOrAllAtOnce) {
  Locked([] {
    for (const char* bar : {"B1", "B2"}) {
      leadOnMiniWindows[Key({"EDDF", bar})] = LeadOnMiniWindow{};
      // A place the controller dragged the window to is kept apart from the window itself, so
      // closing all has to clear both maps.
      miniWindowOffsets[Key({"EDDF", bar})] = POINT{5, 5};
    }
    return 0;
  });
  Command(Key({"lmc", "EDDF", "B1"}));
  EXPECT_FALSE(HasMiniWindow("B1"));
  EXPECT_TRUE(HasMiniWindow("B2"));
  Command("leadclose");
  EXPECT_FALSE(HasMiniWindow("B2"));
  EXPECT_TRUE(Locked([] { return miniWindowOffsets.empty(); })) << "dragged places forgotten";
}

TEST_F(LeadOnCommands, AllIhpAutomaticFreesEveryIhpThisControllerForced) {
  auto ihp = [&](const std::string& id, std::int32_t state, const std::string& runway = "25C") {
    StopBar bar = PixelBar(id, {{100, 250}, {140, 250}}, {runway});
    bar.type = "ihp";
    bar.ihpControllable = true;
    bar.ihpState = state;
    return bar;
  };
  StopBar inop = ihp("I4", 1);
  inop.inop = true;
  // Only I1 and I2 are forced and ours to free: I3 is already automatic, I4 is out of service and
  // I5 stands on runway 18, which is not claimed.
  SetMap({ihp("I1", 1), ihp("I2", -1), ihp("I3", 0), inop, ihp("I5", 1, "18")}, {});
  Command("ihpauto");
  Locked([] {
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "I1")->ihpState, 0);
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "I2")->ihpState, 0);
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "I4")->ihpState, 1) << "out of service";
    EXPECT_EQ(FindStopBar(barTable, "EDDF", "I5")->ihpState, 1) << "another's runway";
    return 0;
  });
  // One command for each IHP that was freed; those left alone queue nothing.
  EXPECT_EQ(Outbox().size(), 2u);
  Locked([] { return controllerEligible = false; });
  // A controller who is not eligible frees none, and the log still says so with a count of 0.
  Command("ihpauto");
  EXPECT_EQ(Log("ihp all"),
            (std::vector<std::string>{"ihp all -> automatic (2)", "ihp all -> automatic (0)"}));
}

// Until EDDF's light status is read, its bars show the records' defaults:
// no pick, IHP row, mini-window line or "All IHP automatic" switches a light
// from them, and each says why. Once it is read they act again.
TEST_F(LeadOnCommands, NoLightOfAnAirportWhoseStatusIsNotReadIsSwitched) {
  StopBar ihp = PixelBar("I1", {{100, 250}, {140, 250}});
  ihp.type = "bar+ihp";
  ihp.ihpControllable = true;
  // Forced on, so "ihp:off" and "ihpauto" would both change it if they were let through.
  ihp.ihpState = 1;
  StopBar lit = PixelBar("B1", {{100, 150}, {140, 150}});
  lit.on = true;
  SetMap({lit, ihp}, {PixelLine("B1", "B1-1", {{110, 150}, {110, 100}})});
  PlacePickWindow("EDDF", "B1", 10, 10, 1);
  PlacePickWindow("EDDF", "I1", 10, 200, 0);
  // Marks the whole airport as unread, which covers the bar and the IHP alike.
  Locked([] { return lightStatusUnread.insert("EDDF").second; });
  const std::string told = "light status of EDDF not known yet - try again in a moment";
  const std::vector<std::string> commands = {Key({"lom", "EDDF", "B1", "pick:0"}), Key({"lom", "EDDF", "B1", "all"}),
                                             Key({"lom", "EDDF", "B1", "off"}),    Key({"lom", "EDDF", "I1", "ihp:off"}),
                                             Key({"lmb", "EDDF", "B1", "0"}),      "ihpauto"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(KeyForDisplay(command));
    Locked([] {
      // The notice is emptied before each command, so the text found afterwards was set by that
      // command and not by the one before.
      generalNotice = PendingNotice{};
      return 0;
    });
    Command(command);
    EXPECT_TRUE(Outbox().empty());
    EXPECT_EQ(Mask("B1"), 0xDEADu) << "picked";
    EXPECT_TRUE(BarOn("B1"));
    // Still 1: neither switched off by its row nor freed by the menu.
    EXPECT_EQ(Locked([] { return FindStopBar(barTable, "EDDF", "I1")->ihpState; }), 1);
    EXPECT_EQ(Locked([] { return generalNotice.text; }), told);
  }

  // With the mark gone the same commands act. "ihpauto" queues one for I1 and the pick one for B1,
  // which makes the two counted below.
  Locked([] { return lightStatusUnread.erase("EDDF"); });
  Command("ihpauto");
  Command(Key({"lom", "EDDF", "B1", "pick:0"}));
  EXPECT_EQ(Outbox().size(), 2u) << "the IHP freed and the bar dropped for its line";
  EXPECT_EQ(Mask("B1"), 1u);
}

}  // namespace
