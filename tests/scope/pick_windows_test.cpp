// The lead-on pick windows: the rows a bar's state gives, and the window as
// drawn on a screen of the fake host: its place (kept inside the radar area),
// its title, its rows and the objects it registers, and what it shows once
// its bar left the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lead_on_fixture.h"
#include "scope/lead_on_geometry.h"
#include "scope/panel_paint.h"
#include "scope/pick_window_rows.h"
#include "scope/pick_windows.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

// "id|label" and "|g" for a greyed row.
std::vector<std::string> RowTexts(const std::vector<PickRow>& rows) {
  // The id comes first and the label second, so a row without a label still leaves its bar, as in
  // "sep|".
  std::vector<std::string> texts;
  for (const PickRow& row : rows) texts.push_back(row.id + "|" + row.label + (row.greyed ? "|g" : ""));
  return texts;
}

// An empty runway makes the line a crossing, which the rows below expect to read "Cross" instead
// of a runway.
LeadOnLine RowLine(const std::string& rwy, const std::string& note = "") {
  LeadOnLine line;
  line.rwy = rwy;
  line.note = note;
  return line;
}

TEST(PickRows, FollowTheBarsClaimItsLinesAndItsIhp) {
  PickWindowBar claimed;
  claimed.mine = true;
  claimed.lines = {RowLine("25C", "line up"), RowLine(""), RowLine("07")};
  claimed.lit = {false, false, true};
  claimed.picked = 2;

  PickWindowBar unclaimed;
  unclaimed.lines = {RowLine("25C")};

  // The claim is set as well, to show that a no-entry bar locks its lead-on rows even for the one
  // who holds the runway. The IHP rows stay live, and the untouched ihpState puts the star on
  // automatic.
  PickWindowBar noEntry;
  noEntry.mine = noEntry.noEntry = noEntry.hasIhp = noEntry.ihpControllable = true;
  noEntry.lines = {RowLine("25C")};

  // Without ihpControllable there is nothing to choose, so neither the claim nor the IHP brings
  // any clickable row, only the greyed notice.
  PickWindowBar automaticIhp;
  automaticIhp.mine = automaticIhp.hasIhp = automaticIhp.ihpOnly = true;

  // The state -1 stars the OFF row. With no claim the three IHP rows still show that state, but
  // they carry the id "na" and are greyed.
  PickWindowBar forcedOffElsewhere;
  forcedOffElsewhere.hasIhp = forcedOffElsewhere.ihpOnly = forcedOffElsewhere.ihpControllable = true;
  forcedOffElsewhere.ihpState = -1;

  // Crossings whose notes say "cross" themselves, and one whose note only
  // begins with those letters.
  PickWindowBar crossings;
  // A note that has "cross" as a whole word replaces the row's own word and gets a capital, so
  // "cross to F-04-W" is not doubled. "crossover B" only shares the letters and keeps "Cross" in
  // front.
  crossings.mine = true;
  crossings.lines = {RowLine("", "cross to F-04-W"), RowLine("", "Cross"), RowLine("", "crossover B")};

  // Even with the claim, a bar without lines gets no "all" and "off" rows, as there would be
  // nothing for them to switch.
  PickWindowBar withoutLines;
  withoutLines.mine = true;

  // The copy keeps picked at 2, the very line put out of service here. Its row must lose the star,
  // say INOP and change its id from "pick:1" to "inop:1", while its neighbours stay as they were.
  PickWindowBar oneOutOfService = claimed;
  oneOutOfService.inop = {false, true, false};
  oneOutOfService.inopColour = RGB(255, 150, 30);
  // The missing claim outranks the INOP state for the id, which is "na" and not "inop:0", but the
  // label still tells that the line is out of service.
  PickWindowBar outOfServiceElsewhere = unclaimed;
  outOfServiceElsewhere.inop = {true};
  outOfServiceElsewhere.inopColour = RGB(255, 150, 30);

  // The cases refer to the bars above and do not copy them, so a bar changed after this table
  // would change its case too.
  const struct {
    const char* name;
    const PickWindowBar& bar;
    std::vector<std::string> rows;
  } cases[] = {
      {"three lines on a claimed runway",
       claimed,
       {"pick:0|1. 25C line up", "pick:1|2. Cross  *", "pick:2|3. 07  *", "all|All lead-ons ON",
        "off|All lead-ons OFF"}},
      {"a runway nobody claimed here",
       unclaimed,
       {"na|(you have not claimed this runway)|g", "na|1. 25C|g", "na|All lead-ons ON|g", "na|All lead-ons OFF|g"}},
      {"a no-entry bar with an IHP of its own",
       noEntry,
       {"na|(No entry bar - the red and the lead-ons are locked)|g", "na|1. 25C|g", "na|All lead-ons ON|g",
        "na|All lead-ons OFF|g", "sep|", "ihp:on|IHP ON", "ihp:off|IHP OFF", "ihp:auto|IHP automatic  *"}},
      {"an IHP that switches by itself", automaticIhp, {"na|(IHP is automatic here)|g"}},
      {"an IHP forced off on another's runway",
       forcedOffElsewhere,
       {"na|(you have not claimed this runway)|g", "sep|", "na|IHP ON|g", "na|IHP OFF  *|g", "na|IHP automatic|g"}},
      {"crossings named in their notes",
       crossings,
       {"pick:0|1. Cross to F-04-W", "pick:1|2. Cross", "pick:2|3. Cross crossover B", "all|All lead-ons ON",
        "off|All lead-ons OFF"}},
      {"a bar without lines", withoutLines, {"na|(no lead-on lines at this bar)|g"}},
      {"an out-of-service line",
       oneOutOfService,
       {"pick:0|1. 25C line up", "inop:1|2. Cross INOP", "pick:2|3. 07  *", "all|All lead-ons ON",
        "off|All lead-ons OFF"}},
      {"an out-of-service line on a runway nobody claimed here",
       outOfServiceElsewhere,
       {"na|(you have not claimed this runway)|g", "na|1. 25C INOP|g", "na|All lead-ons ON|g",
        "na|All lead-ons OFF|g"}},
  };
  // Whole lists are compared, so a missing, extra or misplaced row fails as well as a wrong text.
  for (const auto& c : cases) EXPECT_EQ(RowTexts(BuildPickRows(c.bar)), c.rows) << c.name;

  const std::vector<PickRow> rows = BuildPickRows(claimed);
  // Colours go by the line number shown, counted from 1, so row index 0 takes LevelColour(1).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i].colour, LevelColour(i + 1)) << "line " << i + 1;
  EXPECT_EQ(PickRowTextColour(rows[0]), LevelColour(1));
  // Row 3 is "All lead-ons ON", which belongs to no single line and has the plain text colour.
  EXPECT_EQ(PickRowTextColour(rows[3]), RGB(216, 216, 220));
  EXPECT_EQ(PickRowTextColour(BuildPickRows(oneOutOfService)[1]), RGB(255, 150, 30)) << "in the INOP colour";
  const std::vector<PickRow> greyed = BuildPickRows(unclaimed);
  EXPECT_EQ(PickRowTextColour(greyed[0]), RGB(140, 140, 144));
  // A greyed line row keeps its hue at three fifths, with whole-number division: 64, 200, 224
  // become 38, 120, 134. A greyed row of no line, like the notice in row 0, gets a flat grey.
  EXPECT_EQ(PickRowTextColour(greyed[1]), RGB(64 * 3 / 5, 200 * 3 / 5, 224 * 3 / 5)) << "line 1's colour, dimmed";
}

// The callsign the bar's choice is for is what the title is read for: a
// long bar name gives way to it, cut and marked; the callsign is cut only
// when it cannot stand alone. One pixel per character here.
TEST(PickWindowTitle, KeepsTheCallsignWholeAndCutsTheBarNameFirst) {
  const auto width = [](const std::string& text) { return static_cast<int>(text.size()); };
  // The separator takes 3 of the room. The full title needs 8 + 3 + 6 = 17; at 16 the name shrinks
  // to "N-17-.." (7 + 3 + 6), at 12 to "N.." (3 + 3 + 6). At 11 not even one letter and the dots
  // would fit, so the callsign stands alone. It is then cut to the room, but never below four
  // characters: room 2 still gives "HOLD", wider than asked.
  const struct {
    const char* name;
    const char* callsign;
    int room;
    const char* title;
  } cases[] = {
      {"B1", "DLH4", 104, "B1 | DLH4"},
      {"N-17-W-3", "HOL123", 17, "N-17-W-3 | HOL123"},
      {"N-17-W-3", "HOL123", 16, "N-17-.. | HOL123"},
      {"N-17-W-3", "HOL123", 12, "N.. | HOL123"},
      {"N-17-W-3", "-", 8, "N-.. | -"},
      {"N-17-W-3", "HOL123", 11, "HOL123"},
      {"N-17-W-3", "HOLDING123", 6, "HOLDIN"},
      {"N-17-W-3", "HOLDING123", 2, "HOLD"},
  };
  for (const auto& c : cases) EXPECT_EQ(FitPickWindowTitle(c.name, c.callsign, c.room, width), c.title) << c.room;
}

class PickWindows : public LeadOnWindowTest {
 protected:
  // B1 has a line to runway 25C and one with an empty runway, which makes it a crossing. B2 has no
  // lines. Tests that need another map replace this one with SetMap.
  PickWindows() {
    StopBar bar = PixelBar("B1", {{100, 150}, {140, 150}});
    SetMap({bar, PixelBar("B2", {{100, 200}, {140, 200}})},
           {PixelLine("B1", "B1-25C", {{120, 150}, {120, 120}}), PixelLine("B1", "B1-X", {{125, 150}, {160, 120}}, "")});
  }

  // The object list is emptied first, so after a call it holds just what this one pass registered.
  // The calls returned are in drawing order, which the tests rely on when they index them.
  std::vector<Call> Draw() {
    host_.objects.clear();
    gdirecord::Start(dc_);
    DrawPickWindows(*screen_, dc_);
    return gdirecord::Stop(dc_);
  }

  static std::vector<Call> Texts(const std::vector<Call>& calls) { return CallsOf(calls, Shape::kText); }
};

TEST_F(PickWindows, AWindowShowsItsTitleRowsAndCloseMarkAndRegistersThem) {
  // The callsign is filed under airport and bar, the same pair the window is placed with, and that
  // is how the title finds it.
  Locked([] { return leadOnSubjects[Key({"EDDF", "B1"})] = "DLH4"; });
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 50, 60, 0));
  // Drawing has to come before any look at the area: placing a window only notes the point asked
  // for, and the drawn rectangle is worked out in the pass.
  const std::vector<Call> calls = Draw();

  ASSERT_EQ(pickWindows.size(), 1u);
  const RECT area = pickWindows[0].area;
  const int width = area.right - area.left;
  EXPECT_EQ(area.left, 50);
  EXPECT_EQ(area.top, 60);
  EXPECT_GE(width, 132);
  // Each row is 18 px high. The rows start 20 px below the window's top and 2 px are left under
  // the last one, so this window is 94 px high.
  EXPECT_EQ(area.bottom - area.top, 4 * 18 + 22) << "two lines, all on, all off";

  // The empty last part ends the key with its separator, so a row id or "drag" can be appended
  // directly.
  const std::string prefix = Key({"lom", "EDDF", "B1", ""});
  const ScreenFakeHost::Object* drag = FindObject(prefix + "drag");
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->type, 7011);
  EXPECT_TRUE(drag->movable);
  // The drag area ends 20 px before the right edge and the close mark starts 18 px before it, so a
  // click on the mark can't land on the drag area.
  EXPECT_EQ(drag->area.right, 50 + width - 20);
  EXPECT_EQ(drag->area.bottom, 78);
  const ScreenFakeHost::Object* close = FindObject(prefix + "close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->type, 7003);
  EXPECT_EQ(close->area.left, 50 + width - 18);
  EXPECT_EQ(close->area.right, 50 + width - 1);
  std::vector<std::string> rows;
  // The close mark has the same object type as the rows and is told from them by its id alone, so
  // it is left out here.
  for (const ScreenFakeHost::Object& object : Objects(7003))
    if (object.id != prefix + "close") rows.push_back(object.id.substr(prefix.size()));
  EXPECT_EQ(rows, (std::vector<std::string>{"pick:0", "pick:1", "all", "off"}));
  const ScreenFakeHost::Object* second = FindObject(prefix + "pick:1");
  ASSERT_NE(second, nullptr);
  // Rows start 1 px inside the window, which leaves the border outside the clickable area.
  EXPECT_EQ(second->area.left, 51);
  EXPECT_EQ(second->area.top, 60 + 20 + 18);
  EXPECT_EQ(second->area.bottom, 60 + 20 + 36);
  // The fake host stores a null message as an empty one, so either passes here.
  for (const ScreenFakeHost::Object& object : host_.objects) EXPECT_EQ(object.message, "");

  const std::vector<Call> texts = Texts(calls);
  // The title, the close mark and four rows make six texts, in that order.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0].text, "B1 | DLH4");
  EXPECT_TRUE(texts[0].fontBold);
  EXPECT_EQ(texts[0].points[0].x, 58);
  EXPECT_EQ(texts[1].text, "X");
  EXPECT_EQ(texts[1].textColour, RGB(230, 150, 150));
  EXPECT_EQ(texts[2].text, "1. 25C");
  EXPECT_EQ(texts[2].textColour, LevelColour(1));
  EXPECT_EQ(texts[3].text, "2. Cross");
  // A row's text sits 2 px below the row's top, here at 100 for the second row, whose area starts
  // at 98.
  EXPECT_EQ(texts[3].points[0].y, 60 + 20 + 18 + 2);

  // The points are picked to miss the lettering: the left edge beside the rows, then 3 px in from
  // the right edge, where neither the X nor a row's text reaches.
  EXPECT_EQ(Pixel(area.left, area.top + 30), RGB(110, 110, 114)) << "border";
  EXPECT_EQ(Pixel(area.right - 3, area.top + 10), RGB(70, 70, 72)) << "title bar";
  EXPECT_EQ(Pixel(area.right - 3, area.bottom - 3), RGB(52, 52, 54)) << "background";
}

TEST_F(PickWindows, AWindowStaysInsideTheRadarAreaAndItsTitleClearOfTheCloseMark) {
  StopBar named = PixelBar("B1", {{100, 150}, {140, 150}});
  named.name = "HOLDING POINT BRAVO ONE SOUTH OF THE CARGO APRON";
  // With no lines the rows are short, so the long name is what drives the window's width.
  SetMap({named}, {});
  Locked([] { return leadOnSubjects[Key({"EDDF", "B1"})] = "DLH4"; });
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 380, 290, 0));
  const std::vector<Call> texts = Texts(Draw());
  const RECT area = pickWindows[0].area;
  // The radar area is 400 by 300, so a window asked for at 380, 290 is moved left and up until its
  // far edges touch the area's.
  EXPECT_EQ(area.right, 400);
  EXPECT_EQ(area.bottom, 300);
  // Only the drawn rectangle is moved. Writing the moved place back to x and y would lose the
  // point asked for.
  EXPECT_EQ(pickWindows[0].x, 380) << "the place asked for is kept";
  EXPECT_EQ(pickWindows[0].y, 290);

  ASSERT_FALSE(texts.empty());
  // As wide as a window gets; the name gives way to the callsign.
  EXPECT_EQ(area.right - area.left, 300);
  const std::string& title = texts[0].text;
  const std::string tail = ".. | DLH4";
  // Strictly longer, so at least one letter of the name is left, and the subtractions below can't
  // wrap round.
  ASSERT_GT(title.size(), tail.size());
  EXPECT_EQ(title.compare(title.size() - tail.size(), tail.size(), tail), 0) << title;
  const std::string cut = title.substr(0, title.size() - tail.size());
  // What stands before the dots must be the beginning of the real name, not some other shortening.
  EXPECT_EQ(named.name.compare(0, cut.size(), cut), 0) << title;
  // The 28 px are the 8 px before the title and the 20 px kept free for the close mark, which
  // leaves 272 of 300.
  EXPECT_LE(MeasureText(dc_, screen_->fontBold13, title, SIZE{0, 0}).cx, (area.right - area.left) - 28);

  // After the screen shrinks the window is still drawn whole inside it.
  host_.radarArea = RECT{0, 0, 300, 200};
  // The new radar area takes effect with the next drawing. At 300 px the window now fills the
  // whole width.
  Draw();
  EXPECT_EQ(pickWindows[0].area.right, 300);
  EXPECT_EQ(pickWindows[0].area.bottom, 200);
}

// A window outlives its bar's leaving the map: it shows what is left as on
// a runway nobody here claimed, and nothing in it can be clicked but its
// close mark. Only a window without an airport or bar goes.
// "N-17-W-3 | HOL..." once: a name that leaves too little room for the
// callsign widens the window so both are read whole.
TEST_F(PickWindows, ALongBarNameWidensTheWindowSoTheCallsignStaysWhole) {
  StopBar named = PixelBar("B1", {{100, 150}, {140, 150}});
  named.name = "N-17-W-3 SOUTH";
  SetMap({named}, {});
  Locked([] { return leadOnSubjects[Key({"EDDF", "B1"})] = "HOL1234"; });
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 50, 60, 0));
  // The width is settled from the title while drawing, so the text recorded here is already the
  // one fitted to the widened window.
  const std::vector<Call> texts = Texts(Draw());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "N-17-W-3 SOUTH | HOL1234");
  const RECT area = pickWindows[0].area;
  EXPECT_LE(MeasureText(dc_, screen_->fontBold13, texts[0].text, SIZE{0, 0}).cx, (area.right - area.left) - 28);
}

TEST_F(PickWindows, AWindowWhoseBarLeftTheMapStaysOpenAsOnAnUnclaimedRunway) {
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 50, 60, 0));
  ASSERT_TRUE(PlacePickWindow("EDDF", "B2", 250, 60, 1));
  // Placing accepts the empty airport; the window is gone only once the windows have been drawn,
  // which is why two are left below.
  ASSERT_TRUE(PlacePickWindow("", "B3", 250, 160, 0));
  // B1 leaves the map but one of its lines stays, so the window still has a row to show. The
  // crossing line goes too.
  SetMap({PixelBar("B2", {{100, 200}, {140, 200}})}, {PixelLine("B1", "B1-25C", {{120, 150}, {120, 120}})});
  const std::vector<Call> texts = Texts(Draw());
  ASSERT_EQ(pickWindows.size(), 2u);
  EXPECT_EQ(pickWindows[0].barId, "B1");
  EXPECT_EQ(pickWindows[1].barId, "B2");
  // Index 1 is the close mark's X, so the notice is text 2 and the remaining line text 3.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "B1 | -");
  EXPECT_EQ(texts[2].text, "(you have not claimed this runway)");
  EXPECT_EQ(texts[3].text, "1. 25C");
  EXPECT_EQ(texts[3].textColour, RGB(64 * 3 / 5, 200 * 3 / 5, 224 * 3 / 5)) << "greyed";
  const std::string prefix = Key({"lom", "EDDF", "B1", ""});
  std::vector<std::string> ids;
  // B2's window registers objects in the same pass, so only those with B1's prefix are gathered.
  for (const ScreenFakeHost::Object& object : host_.objects)
    if (object.id.rfind(prefix, 0) == 0) ids.push_back(object.id.substr(prefix.size()));
  // The greyed rows are drawn but not registered, which is what keeps them from being clicked. The
  // window can still be dragged and closed.
  EXPECT_EQ(ids, (std::vector<std::string>{"drag", "close"}));
}

// Five windows asked for at one point stand in a 16 px cascade and the sixth
// is refused; a bar's window asked for again moves, pin and all, and adds
// none.
TEST_F(PickWindows, FiveWindowsAtOnePointCascadeAndTheSixthIsRefused) {
  // None of these bars is on the map, which placing doesn't ask for. One step may land on the next
  // window, so the check repeats: the third goes from 100 to 116, where the second stands, and on
  // to 132. The fifth ends at 164.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(PlacePickWindow("EDDF", "C" + std::to_string(i), 100, 100, 0)) << i;
  EXPECT_FALSE(PlacePickWindow("EDDF", "C5", 100, 100, 0));
  EXPECT_FALSE(PlacePickWindow("EDDF", "C5", 500, 400, 0)) << "five open, wherever it goes";
  ASSERT_EQ(pickWindows.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pickWindows[i].barId, "C" + std::to_string(i));
    EXPECT_EQ(pickWindows[i].x, 100 + 16 * i) << i;
    EXPECT_EQ(pickWindows[i].y, 100 + 16 * i) << i;
  }
  // The limit counts windows, not requests: with five open, a bar that already has one is still
  // accepted, and its window keeps its index in the list.
  EXPECT_TRUE(PlacePickWindow("EDDF", "C2", 300, 50, 1));
  ASSERT_EQ(pickWindows.size(), 5u);
  EXPECT_EQ(pickWindows[2].x, 300);
  EXPECT_EQ(pickWindows[2].y, 50);
  EXPECT_EQ(pickWindows[2].pinned, 1);
}

// Only a window closer than 12 px on both axes pushes a new one on.
TEST_F(PickWindows, ANewWindowMovesOnlyForOneWithin12Pixels) {
  // The offsets lie on both sides of the limit: 11 and 11 are near on both axes, 12 and 0 are not,
  // as 12 itself is far enough. The case 20 and 3 shows that being near on one axis isn't enough.
  const struct {
    int dx, dy;
    bool moved;
  } cases[] = {{0, 0, true}, {11, 11, true}, {-11, 5, true}, {12, 0, false}, {0, -12, false}, {20, 3, false}};
  for (const auto& c : cases) {
    // Each case needs an empty list, or B1 and B2 would be moved windows from the case before
    // instead of new ones.
    pickWindows.clear();
    ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 100, 100, 0));
    ASSERT_TRUE(PlacePickWindow("EDDF", "B2", 100 + c.dx, 100 + c.dy, 0));
    // The push goes right and down whatever side the new window is on: asked for at 89, 105 it
    // ends at 105, 121.
    const int shift = c.moved ? 16 : 0;
    EXPECT_EQ(pickWindows[1].x, 100 + c.dx + shift) << c.dx << "," << c.dy;
    EXPECT_EQ(pickWindows[1].y, 100 + c.dy + shift) << c.dx << "," << c.dy;
  }
}

TEST_F(PickWindows, TheFastRepaintDrawsWithoutRegistering) {
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 50, 60, 0));
  screen_->overlayOnly = true;
  const std::vector<Call> calls = Draw();
  screen_->overlayOnly = false;
  // Draw emptied the list beforehand, so this shows that the pass itself added nothing, while the
  // texts show that it did paint.
  EXPECT_TRUE(host_.objects.empty());
  EXPECT_FALSE(Texts(calls).empty());
}

}  // namespace
