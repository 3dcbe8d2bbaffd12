// The display rules of one bar: whether it is drawn, the light kind it is
// drawn as, that kind's colour with apron dimming, and the size steps.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "config/palette.h"
#include "config/settings.h"
#include "scope/bar_rules.h"
#include "scope/bar_visibility.h"
#include "state/keys.h"
#include "state/lvp.h"

namespace {

// The display settings are globals that the tests assign directly, so they are put back to their
// defaults before and after each test. Without that, a result would depend on which test ran
// before it in the same process.
class BarRules : public ::testing::Test {
 protected:
  BarRules() { RestoreDefaultSettingsForTest(); }
  ~BarRules() override {
    RestoreDefaultSettingsForTest();
    // The size test raises this global to 1.75; left there, it would widen the pens of whatever
    // test runs next.
    barScaleBase = 1.0;
  }
};

// The airport and runway here must match the key in kHeld. If one changes without the other, the
// rows marked as held are looked up as nobody's.
StopBar Bar(const std::string& type = "") {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = "A1";
  bar.runways = {"25C"};
  bar.type = type;
  return bar;
}

// Runway 25C held by another position, as the hiding rules look it up: by the composite key of
// airport and runway. The empty map below stands for a runway without a holder.
const std::unordered_map<std::string, std::string> kHeld{{MakeCompositeKey("EDDF", "25C"), "EDDF_GND"}};
const std::unordered_map<std::string, std::string> kNobody;

// One row per hiding rule, in the order they are tried: the first rule that
// applies decides, so each row also shows what it overrides.
TEST_F(BarRules, TheHidingRulesDecideInTheirOrder) {
  struct Case {
    const char* name;
    // A plain function pointer, so a row's lambda can't capture anything. It changes the bar it is
    // given and the global settings.
    void (*setUp)(StopBar&);
    bool held;
    bool lvpOn;
    bool hidden;
  };
  // The number at the start of a name is the rule that should decide. A row sets up later rules
  // too: the out-of-service IHP under hideIhp 2 would be hidden by rule 3, but rule 2 comes first
  // and keeps it shown.
  const Case cases[] = {
      {"1 nobody's bar with hideUnclaimedBars, even out of service",
       [](StopBar& b) { b.inop = true; hideUnclaimedBars = true; }, false, false, true},
      {"1 nobody's IHP with hideUnclaimedIhp",
       [](StopBar& b) { b.type = "ihp"; hideUnclaimedIhp = true; }, false, false, true},
      {"1 hideUnclaimedIhp leaves a plain bar", [](StopBar&) { hideUnclaimedIhp = true; }, false, false, false},
      {"2 out of service beats every later rule",
       [](StopBar& b) { b.inop = true; b.type = "ihp"; hideIhp = 2; }, true, false, false},
      {"3 hideIhp all hides an IHP even when lit",
       [](StopBar& b) { b.type = "ihp"; b.ihpLit = true; hideIhp = 2; }, true, false, true},
      {"4 IHP lights on and red off: shown under hideIhp auto",
       [](StopBar& b) { b.type = "ihp"; b.ihpLit = true; hideIhp = 1; }, true, false, false},
      {"4 ... and shown whatever hideNoentry says",
       [](StopBar& b) { b.ihpLit = true; b.noentry = true; b.lvp = 3; hideNoentry = true; }, true, false, false},
      {"5 a no-entry bar of both classes with hideNoentry",
       [](StopBar& b) { b.noentry = true; b.lvp = 3; hideNoentry = true; }, true, false, true},
      {"5 a no-entry bar of one class stays",
       [](StopBar& b) { b.noentry = true; b.lvp = 2; hideNoentry = true; }, true, true, false},
      {"6 an IHP nobody can switch under hideIhp auto", [](StopBar& b) { b.type = "ihp"; hideIhp = 1; }, true, false, true},
      {"6 a switchable IHP stays",
       [](StopBar& b) { b.type = "ihp"; b.ihpControllable = true; hideIhp = 1; }, true, false, false},
      {"7 a dark CAT II/III bar outside LVP", [](StopBar& b) { b.lvp = 2; cat23OnlyInLvp = true; }, true, false, true},
      {"7 ... shown in LVP", [](StopBar& b) { b.lvp = 2; cat23OnlyInLvp = true; }, true, true, false},
      {"7 ... and while lit", [](StopBar& b) { b.lvp = 2; b.on = true; cat23OnlyInLvp = true; }, true, false, false},
      {"8 otherwise shown", [](StopBar&) {}, false, false, false},
  };
  for (const Case& c : cases) {
    // Must run before setUp, which writes globals. Otherwise hideUnclaimedBars from the first row
    // would still be on in the third and hide the plain unclaimed bar expected to show there.
    RestoreDefaultSettingsForTest();
    StopBar bar = Bar();
    c.setUp(bar);
    EXPECT_EQ(IsBarHidden(bar, c.lvpOn, c.held ? kHeld : kNobody), c.hidden) << c.name;
  }
}

TEST_F(BarRules, TheDrawStateFollowsOutageNoEntryLitAndHolder) {
  struct Case {
    // In the parameter order of ChooseBarDrawState, since the rows are filled by position.
    bool inop, noEntry, lit, specialLit, mine, held, heldShown;
    int state;
  };
  // Outage wins over no-entry, and no-entry over lit. A lit bar then depends on its holder: this
  // controller's or nobody's gives kKindOn, another's gives kKindOtherOn. For a dark bar of
  // another's runway heldShown decides: true gives kKindOtherOff, false gives kKindUnclaimed.
  const Case cases[] = {
      {true, true, true, true, true, true, true, kKindInop},
      {false, true, true, true, true, true, true, kKindNoEntry},
      {false, false, true, true, false, true, true, kKindIhpOn},  // even on another's runway
      {false, false, true, false, false, true, true, kKindOtherOn},
      {false, false, true, false, true, true, true, kKindOn},
      {false, false, true, false, false, false, false, kKindOn},  // nobody's runway
      {false, false, false, false, true, true, true, kKindOff},
      {false, false, false, false, false, true, true, kKindOtherOff},
      {false, false, false, false, false, true, false, kKindUnclaimed},  // a dark IHP of a held runway
      {false, false, false, false, false, false, false, kKindUnclaimed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseBarDrawState(c.inop, c.noEntry, c.lit, c.specialLit, c.mine, c.held, c.heldShown), c.state)
        << c.inop << c.noEntry << c.lit << c.specialLit << c.mine << c.held << c.heldShown;
}

TEST_F(BarRules, StateColoursComeFromThePaletteWithTheCallersDefaults) {
  // No entry has a colour yet, so the checks up to the first entry below show the fallbacks.
  LightPalette palette;
  const COLORREF lit = RGB(1, 2, 3), dark = RGB(4, 5, 6), other = RGB(7, 8, 9);
  EXPECT_EQ(PickStateColour(palette, 0, kKindOn, lit, dark, other), lit);
  EXPECT_EQ(PickStateColour(palette, 0, kKindOtherOn, lit, dark, other), lit);
  EXPECT_EQ(PickStateColour(palette, 0, kKindOff, lit, dark, other), dark);
  EXPECT_EQ(PickStateColour(palette, 0, kKindOtherOff, lit, dark, other), dark);
  // No-entry and lit IHP bars fall back to fixed colours of their own, not to one of the three
  // passed in.
  EXPECT_EQ(PickStateColour(palette, 0, kKindNoEntry, lit, dark, other), RGB(178, 24, 24));
  EXPECT_EQ(PickStateColour(palette, 0, kKindIhpOn, lit, dark, other), RGB(255, 184, 28));
  EXPECT_EQ(PickStateColour(palette, 0, kKindUnclaimed, lit, dark, other), other);
  EXPECT_EQ(PickStateColour(palette, 0, kKindInop, lit, dark, other), other);

  // A style owns six consecutive entries, indexed by kind. Only red is set, so the expected
  // RGB(10, 0, 0) proves that the whole colour comes from the entry and isn't mixed with the
  // default.
  PaletteEntry& on = palette.styleEntries[kStyleLine * 6 + kKindOn];
  on.hasColour = true;
  on.red = 10;
  // Out-of-service bars have no separate colour here: kKindInop reads this entry as well.
  PaletteEntry& unclaimed = palette.styleEntries[kStyleLine * 6 + kKindUnclaimed];
  unclaimed.hasColour = true;
  unclaimed.blue = 20;
  EXPECT_EQ(PickStateColour(palette, 0, kKindOtherOn, lit, dark, other), RGB(10, 0, 0)) << "otherOn follows on";
  EXPECT_EQ(PickStateColour(palette, 0, kKindInop, lit, dark, other), RGB(0, 0, 20));
  EXPECT_EQ(PickStateColour(palette, 1, kKindOn, lit, dark, other), lit) << "another style's entry";
}

TEST_F(BarRules, ApronBarsAreDimmedAfterThePaletteBrightness) {
  EXPECT_EQ(ApplyApronDim(RGB(235, 40, 40), false, true), RGB(235, 40, 40));
  // 235 * 85 / 100 is 199.75 and is cut to 199, not rounded to 200. The last argument picks the
  // lit or the dark percentage.
  EXPECT_EQ(ApplyApronDim(RGB(235, 40, 40), true, true), RGB(199, 34, 34));     // apronDimOn 85
  EXPECT_EQ(ApplyApronDim(RGB(120, 126, 134), true, false), RGB(54, 56, 60));   // apronDimOff 45
  apronDimOn = 10;
  EXPECT_EQ(ApplyApronDim(RGB(235, 40, 40), true, true), RGB(23, 4, 4));
  // 55 % first (129, 22, 22), then 10 %: each step truncates.
  EXPECT_EQ(DimApronColour(RGB(235, 40, 40), 55, true, true), RGB(12, 2, 2));
  // Off the apron just the 55 % applies, although apronDimOn is still 10.
  EXPECT_EQ(DimApronColour(RGB(235, 40, 40), 55, false, true), RGB(129, 22, 22));
}

TEST_F(BarRules, SizesFollowBarSizeAndTheScaleBase) {
  // Indexed by step. Steps 1 to 5 are the real sizes; 0, 6 and negative values fall back to 1.0
  // instead of reading outside a table.
  const double factors[] = {1.0, 0.5, 0.75, 1.0, 1.35, 1.75, 1.0};
  for (int step = 0; step <= 6; ++step) EXPECT_DOUBLE_EQ(SizeStepFactor(step), factors[step]) << step;
  EXPECT_DOUBLE_EQ(SizeStepFactor(-3), 1.0);

  barSize = 1;
  EXPECT_EQ(BarPenWidth(3), 2) << "1.5 rounds up";
  EXPECT_EQ(BarPenWidth(1), 1) << "never below 1";
  barSize = 5;
  EXPECT_EQ(BarPenWidth(5), 9);  // 8.75
  // The base multiplies with the factor of barSize, which is still 5: 1.75 * 1.75 = 3.0625, so a
  // pen of 2 becomes 6.125 and rounds to 6.
  barScaleBase = SizeStepFactor(5);
  EXPECT_DOUBLE_EQ(BarScale(), 1.75 * 1.75);
  EXPECT_EQ(BarPenWidth(2), 6);  // 6.125
}

TEST_F(BarRules, LvpInTheSnapshotIsTheRequestOrElseTheServicesView) {
  LightStateSnapshot snapshot;
  snapshot.activeAirports = {"EDDF"};
  snapshot.lvpAirports = {"EDDF"};
  EXPECT_TRUE(IsLvpOnInSnapshot(snapshot, "EDDF"));
  EXPECT_FALSE(IsLvpOnInSnapshot(snapshot, "EDDM"));
  // The entry's presence is what counts: a request that is off still overrides the airport's place
  // in lvpAirports.
  snapshot.lvp.lvpStates["EDDF"] = LvpRequest{false, 0, false, 0};
  EXPECT_FALSE(IsLvpOnInSnapshot(snapshot, "EDDF")) << "this scope's request wins";
  // A reported state is enough by itself: EDDM is in neither activeAirports nor lvpAirports and
  // has no request.
  snapshot.lvp.lvpReported["EDDM"] = true;
  EXPECT_TRUE(IsLvpOnInSnapshot(snapshot, "EDDM"));
}

}  // namespace
