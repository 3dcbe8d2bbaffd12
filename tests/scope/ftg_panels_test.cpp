// The FTG aircraft menu and the FTG list panel on a screen: what each
// registers for the flight's state, the lists beside the menu and their
// scrolling, the panel's rows, buttons and scroll bar, the panel's commands
// and their refusals, and fast repaints that register nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "config/edited_settings.h"
#include "ftg/actions/list_panel_commands.h"
#include "ftg/views/ftg_view.h"
#include "ftg/views/list_panel.h"
#include "ftg_views_fixture.h"
#include "platform/gdi/recording.h"
#include "scope/fast_repaint.h"
#include "scope/screen_fonts.h"
#include "state/ftg_outbox.h"
#include "state/keys.h"
#include "text_boxes.h"

namespace {

using namespace ftgviews;

// Puts flights into the state of airport TEST, opens the aircraft menu or the list panel by a flag
// or a command, draws, and reads back what came of it: registered objects for ids and areas,
// recorded text for the layout, single pixels for colours. A command changes the state, while the
// registered objects follow at the next draw, so the tests draw between a click and a look at the
// screen. Draw empties the host's object list first, so an id found afterwards belongs to that
// draw. The service's state is changed under stateMutex, which must not be held when calling a
// helper that locks it too.
class FtgPanels : public FtgViewsTest {
 protected:
  // The base constructor has already reset the views, which clears the panel's flight and the
  // menu's place, so both are set here, after it. Tests that need another flight or place
  // overwrite them before drawing.
  FtgPanels() {
    Publish();
    ftgPanelCallsign = "ASA1";
    ftgPanelIcao = "TEST";
    ftgMenuPos = FtgMenuPos{60, 40, 20};
  }

  // Sets the flag directly instead of clicking a tag, so the menu keeps the place in ftgMenuPos.
  // The draw that follows fills ftgAircraftMenuRect and registers the buttons; calling it again
  // shows a changed state.
  void OpenMenu() {
    ftgAircraftMenuOpen = true;
    Draw();
  }

  // Standard routes for TEST on the screen's copy: `count` of them, for
  // departures.
  void PublishStdRoutes(int count) {
    FtgStandardRouteSet set;
    set.pubRev = "p1";
    set.fetched = true;
    set.fetchedAt = count;
    for (int i = 0; i < count; ++i) {
      FtgStandardRoute route;
      // The ids run from 100, so a list of fourteen has 100 to 113, and a row's command can be
      // told from its position: "stdto:113" is the last one.
      route.id = 100 + i;
      route.name = "ROUTE " + std::to_string(i);
      route.dir = "dep";
      route.nodes = {"w", "e"};
      set.routes.push_back(route);
    }
    // The set is built before the lock is taken, and the lock ends with the method, so a test can
    // draw straight afterwards.
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStdRouteSets["TEST"] = set;
  }

  // Gives the ids in the order they were registered, which the tests compare as a whole, so a
  // button that is added, missing or moved fails them. Objects of other views on the same screen
  // are left out.
  std::vector<std::string> MenuIds() const {
    std::vector<std::string> ids;
    for (const ScreenFakeHost::Object& object : menuHost_.objects) {
      // rfind with position 0 can match only at the start, which makes it a prefix test. The
      // menu's drag area has neither prefix and is taken by its type, 7008.
      if (object.type == 7008 || object.id.rfind("fam\x1F", 0) == 0 || object.id.rfind("fp", 0) == 0)
        ids.push_back(object.type == 7008 ? object.id : KeyForDisplay(object.id));
    }
    return ids;
  }

  // Null when the last draw registered no such id. Look the object up again after a draw rather
  // than keep the pointer, since Draw clears the list.
  const ScreenFakeHost::Object* Object(const std::string& id) const { return FindObject(id); }

  // What `draw` writes into a memory context, as text boxes.
  template <typename Draw>
  std::vector<TextBox> TextsDrawnBy(Draw draw) {
    // A test may come here without any full refresh before it, so the fonts are made ready first;
    // the measured text boxes depend on them.
    EnsureScreenFonts(*screen_);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 700, 400);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Recording starts once the bitmap is selected and stops before it is deselected, so it holds
    // the calls of `draw` alone. Only these calls are read, not the bitmap's pixels.
    gdirecord::Start(dc);
    draw(dc);
    const std::vector<TextBox> boxes = TextBoxesOf(*screen_, gdirecord::Stop(dc));
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back in before the bitmap and the context are deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return boxes;
  }
};

// Every text inside [left, right) and none running into another.
void ExpectTextsApartWithin(const std::vector<TextBox>& boxes, LONG left, LONG right, const char* panel) {
  // With no texts the loops below would pass without checking anything. The assertion leaves only
  // this helper; the calling test goes on.
  ASSERT_FALSE(boxes.empty()) << panel;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const RECT& a = boxes[i].box;
    // The right side is exclusive, as in a RECT, so a box that ends exactly at `right` is still
    // inside.
    EXPECT_TRUE(a.left >= left && a.right <= right)
        << panel << ": \"" << boxes[i].text << "\" leaves it: " << a.left << ".." << a.right << " in " << left << ".."
        << right;
    // Starting at i + 1 compares each pair once and never a box with itself.
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(Overlap(a, boxes[j].box)) << panel << ": \"" << boxes[i].text << "\" and \"" << boxes[j].text << "\"";
  }
}

TEST_F(FtgPanels, TheMenuOfARequestedFlightWithADraftOffersItsButtons) {
  // The flight has only asked: it is in `requests` but has no session, and its route exists as a
  // draft alone.
  ServiceState([](FtgServerState& s) { s.requests = {"ASA1"}; });
  FtgDraft draft;
  draft.edges = {1, 2};
  // Drafts are kyed by airport and callsign joined with "|", unlike the object ids, whose fields
  // are parted by \x1F.
  ftgDrafts["TEST|ASA1"] = draft;
  OpenMenu();
  EXPECT_EQ(MenuIds(), (std::vector<std::string>{"fam/close", "amdrag", "fam/dedit", "fam/dclear", "fam/cancel"}));
  EXPECT_EQ(ftgAircraftMenuRect.left, 60);
  EXPECT_EQ(ftgAircraftMenuRect.top, 40);
  EXPECT_EQ(ftgAircraftMenuRect.right - ftgAircraftMenuRect.left, 240);
  // The height is 105 for the rows and buttons plus 14 for each message line, here 105 + 14 = 119.
  EXPECT_EQ(ftgAircraftMenuRect.bottom - ftgAircraftMenuRect.top, 119) << "one message line";
  const ScreenFakeHost::Object* drag = Object("amdrag");
  ASSERT_NE(drag, nullptr);
  EXPECT_TRUE(drag->movable);
  EXPECT_EQ(drag->type, 7008);
  // The menu is drawn in the panels' grey with its accent bar.
  EXPECT_EQ(Picture().Colour(61, 60), RGB(224, 170, 80)) << "amber accent of a requested flight";
}

TEST_F(FtgPanels, AnotherControllersFlightShowsOnlyWhoControlsIt) {
  // The fixture's own callsign is TEST_TWR, so a session held by TEST_GND belongs to somebody
  // else.
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_GND";
  });
  OpenMenu();
  EXPECT_EQ(MenuIds(), (std::vector<std::string>{"fam/close", "amdrag"}));
  // Without buttons and a message line the menu shrinks to 40 pixels.
  EXPECT_EQ(ftgAircraftMenuRect.bottom - ftgAircraftMenuRect.top, 40);
}

TEST_F(FtgPanels, ARunningRouteOffersStopAndAStoppedOneGo) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
    s.routes["ASA1"] = {1, 2};
  });
  OpenMenu();
  const std::string flight = std::string("\x1F") + "TEST\x1F" + "ASA1";
  // STOP uses the panel's own id with airport and callsign in it, while the other buttons carry
  // just their action and act on the flight the menu shows.
  EXPECT_EQ(MenuIds(), (std::vector<std::string>{"fam/close", "amdrag", "fam/modify", "fpstop/TEST/ASA1", "fam/hopick",
                                                 "fam/clear", "fam/cancel"}));
  // This edits the same airport state in place: the flight stays active and keeps its controller.
  // An empty route together with the session's `stop` is what makes it a stopped flight.
  ServiceState([](FtgServerState& s) {
    s.routes.clear();
    s.sessions["ASA1"].stop = "stop";
  });
  OpenMenu();
  EXPECT_NE(Object("fpgo" + flight), nullptr);
}

TEST_F(FtgPanels, AnArmedSecondClickFillsItsButtonAndSaysWhatItWillDo) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
    s.routes["ASA1"] = {1, 2};
  });
  // The armed click names its action, callsign and airport and the time it was armed. It is set to
  // the present time so that it is still fresh when the menu is drawn.
  clickAgain = FtgClickAgain{"clear", "ASA1", "TEST", NowSeconds()};
  OpenMenu();
  // The literal is split because a \x escape takes in every hex digit after it: the "c" of "clear"
  // would otherwise become part of the separator.
  const ScreenFakeHost::Object* clear = Object("fam\x1F" "clear");
  ASSERT_NE(clear, nullptr);
  // Two pixels in and three down lies past the button's border and before its text, so the colour
  // read is the fill.
  EXPECT_EQ(Picture().Colour(clear->area.left + 2, clear->area.top + 3), RGB(224, 90, 90));

  // The armed click still names ASA1, so only the menu's flight differs from the first half.
  ftgPanelCallsign = "DAL2";  // another flight's menu shows nothing armed
  ServiceState([](FtgServerState& s) {
    s.active.push_back("DAL2");
    s.routes["DAL2"] = {3};
  });
  OpenMenu();
  // OpenMenu has drawn again and the host's objects are new, so the button is looked up once more.
  clear = Object("fam\x1F" "clear");
  ASSERT_NE(clear, nullptr);
  EXPECT_NE(Picture().Colour(clear->area.left + 2, clear->area.top + 3), RGB(224, 90, 90));
}

// A note of two warnings, with a second click armed over it or not: every
// word of it is drawn, none cut, each line inside the menu, and the menu is
// as tall as its lines.
TEST_F(FtgPanels, ANoteOfTwoWarningsReadsWholeArmedOrNot) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
  });
  const std::string note =
      "The greens do NOT reach A-23 (594 m short) - do not send this. No way in: the greens begin at node 6626, "
      "99 m from ASA1";
  ftgNotes["TEST|ASA1"] = FtgNote{note, 1};
  // The armed round comes first and the second disarms it, so the same note is measured with and
  // without the extra line.
  for (const bool armed : {true, false}) {
    if (armed) clickAgain = FtgClickAgain{"confirm", "ASA1", "TEST", NowSeconds()};
    else DisarmClickAgain();
    ftgAircraftMenuOpen = true;
    // This draw also sets ftgAircraftMenuRect, which the checks below use, so it has to come
    // before them.
    const std::vector<TextBox> menu = TextsDrawnBy([&](HDC dc) { DrawFtgSessionPanel(*screen_, dc); });
    ExpectTextsApartWithin(menu, ftgAircraftMenuRect.left, ftgAircraftMenuRect.right, "aircraft menu");
    std::string drawn;
    int noteLines = 0;
    for (const TextBox& box : menu) {
      if (box.box.top < ftgAircraftMenuRect.top + 100) continue;  // the rows and buttons above the message
      EXPECT_EQ(box.text.find("..."), std::string::npos) << armed << ": \"" << box.text << "\" is cut";
      // The armed click's own line is not part of the note; it is left out of the text and the
      // count, and the height below adds it back.
      if (box.text.rfind("Click again", 0) == 0) continue;
      // Wrapping drops the space at a line's end, so joining the lines with one space gives back
      // the note exactly if no word was lost.
      drawn += (drawn.empty() ? "" : " ") + box.text;
      ++noteLines;
    }
    EXPECT_EQ(drawn, note) << armed;
    EXPECT_GE(noteLines, 3) << armed;
    // With three note lines this is 105 + 14 * 3 = 147 unarmed and 105 + 14 * 4 = 161 armed.
    EXPECT_EQ(ftgAircraftMenuRect.bottom - ftgAircraftMenuRect.top, 105 + 14 * (noteLines + (armed ? 1 : 0))) << armed;
  }
}

TEST_F(FtgPanels, TheStandardRouteListOpensBesideTheMenuAndScrolls) {
  PublishStdRoutes(14);
  OpenMenu();
  ASSERT_NE(Object("fam\x1F" "std"), nullptr);
  Command("fam\x1F" "std", Object("fam\x1F" "std")->area);
  EXPECT_TRUE(ftgStdListOpen);
  EXPECT_TRUE(ftgAircraftMenuOpen);
  // The click only sets the flag; the rows and the scroll buttons are registered by this draw.
  Draw();
  // Fourteen routes (the flight is not on radar, so every one fits it):
  // twelve rows and the scroll row.
  std::vector<std::string> rows;
  for (const std::string& id : MenuIds())
    if (id.rfind("fam/stdto:", 0) == 0) rows.push_back(id);
  // Stops the test on a wrong count, since front() on an empty vector is undefined.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows.front(), "fam/stdto:100");
  ASSERT_NE(Object("fam\x1F" "stddn"), nullptr);
  ASSERT_NE(Object("fam\x1F" "stdup"), nullptr);
  EXPECT_GE(Object("fam\x1F" "stdto:100")->area.left, ftgAircraftMenuRect.left) << "the list widens the menu's area";

  Command("fam\x1F" "stddn", Object("fam\x1F" "stddn")->area);
  Draw();
  // Fourteen routes less twelve rows leaves 2 as the last offset, so the rows now run from id 102
  // to 113.
  EXPECT_EQ(stdListScroll, 2) << "kept within the fourteen items";
  EXPECT_EQ(Object("fam\x1F" "stdto:100"), nullptr);
  EXPECT_NE(Object("fam\x1F" "stdto:113"), nullptr);
  Command("fam\x1F" "stdup", Object("fam\x1F" "stdup")->area);
  EXPECT_EQ(stdListScroll, 0);

  Command("fam\x1F" "close", Object("fam\x1F" "close")->area);
  EXPECT_FALSE(ftgAircraftMenuOpen);
  // The list's flag is read after a draw with the menu closed, not straight after the click.
  Draw();
  EXPECT_FALSE(ftgStdListOpen) << "closing the menu closes its lists";
}

TEST_F(FtgPanels, TheHandoffListNamesTheOtherControllers) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1"};
    s.sessions["ASA1"].by = "TEST_TWR";
    // Both controllers are online, but TEST_TWR is the fixture's own callsign, and nobody hands a
    // flight to himself.
    s.atcs = {"TEST_TWR", "TEST_GND"};
  });
  OpenMenu();
  Command("fam\x1F" "hopick", Object("fam\x1F" "hopick")->area);
  Draw();
  EXPECT_NE(Object("fam\x1F" "hoto:TEST_GND"), nullptr);
  EXPECT_EQ(Object("fam\x1F" "hoto:TEST_TWR"), nullptr);
}

TEST_F(FtgPanels, AFastRepaintDrawsThePanelsButRegistersNothing) {
  ServiceState([](FtgServerState& s) { s.requests = {"ASA1"}; });
  ftgPanelOpen = true;
  OpenMenu();
  ASSERT_FALSE(menuHost_.objects.empty());
  // Emptied by hand, since RepaintPanels is called directly rather than through Draw. The
  // assertion before it makes sure the menu had registered something, so an empty list afterwards
  // means something.
  menuHost_.objects.clear();
  RepaintPanels(*screen_, radar_);
  EXPECT_TRUE(menuHost_.objects.empty());
  EXPECT_EQ(Picture().Colour(61, 60), RGB(224, 170, 80)) << "the menu is drawn again";
}

TEST_F(FtgPanels, TheMenuFlipsAboveItsTagNearTheBottom) {
  ServiceState([](FtgServerState& s) { s.requests = {"ASA1"}; });
  // From y = 250 a menu 119 high would end at 369, below the 300 pixel area. It goes above the
  // tag's top, 230, with a gap of 2, so its top is 109.
  ftgMenuPos = FtgMenuPos{100, 250, 230};
  OpenMenu();
  EXPECT_EQ(ftgAircraftMenuRect.top, 230 - 119 - 2);
  // Above a tag at 60 the top would be 60 - 119 - 2 = -61, outside the area, so the bottom is set
  // to 300 and the top becomes 181.
  ftgMenuPos = FtgMenuPos{100, 250, 60};
  OpenMenu();
  EXPECT_EQ(ftgAircraftMenuRect.bottom, 300) << "no room above: pushed up to fit";
}

// Callsigns, controllers and taxiway names of the widest letters are cut to
// fit: no text of the aircraft menu or of the list panel leaves its box or
// runs into the next column, button or chip.
TEST_F(FtgPanels, LongCallsignsAndTaxiwayNamesStayInsideTheirBoxes) {
  const std::string wide = "WMWMWMWMWMWMWMWMWMWM";
  TaxiNetwork network = TestNetwork();
  // The id at the end keeps the five names distinct, as in "WMWMWMWMWM1".
  for (TaxiEdge& edge : network.edges) edge.name = wide.substr(0, 10) + std::to_string(edge.id);
  Publish(network);
  const std::string callsign = wide.substr(0, 14);
  ServiceState([&](FtgServerState& s) {
    s.active = {callsign, "DAL2"};
    s.sessions[callsign].by = "TEST_TWR";
    s.sessions["DAL2"].by = wide;
    // All five edges are used, in opposite orders for the two flights, so both route texts are far
    // longer than their columns.
    s.routes[callsign] = {1, 2, 3, 4, 5};
    s.routes["DAL2"] = {5, 4, 3, 2, 1};
    s.requests = {wide};
    s.reqBy[wide] = wide;
  });
  ftgPanelCallsign = callsign;
  ftgAircraftMenuOpen = true;
  ftgPanelOpen = true;

  const std::vector<TextBox> menu = TextsDrawnBy([&](HDC dc) { DrawFtgSessionPanel(*screen_, dc); });
  ExpectTextsApartWithin(menu, ftgAircraftMenuRect.left, ftgAircraftMenuRect.right, "aircraft menu");
  const std::vector<TextBox> panel = TextsDrawnBy([&](HDC dc) { DrawFtgListPanel(*screen_, dc); });
  // The panel is 576 pixels wide. fp_x is read after the draw because drawing can move the panel.
  ExpectTextsApartWithin(panel, fp_x.load(), fp_x.load() + 576, "list panel");
  // Staying inside is not enough if a text was cut to nothing: the callsign's first eight letters
  // and the status must still be readable in the menu.
  for (const char* shown : {"WMWMWMWM", "SENT"}) {
    EXPECT_NE(std::find_if(menu.begin(), menu.end(), [&](const TextBox& b) { return b.text.find(shown) != std::string::npos; }),
              menu.end())
        << shown;
  }
}

TEST_F(FtgPanels, TheListPanelListsTheFlightsWithTheirButtons) {
  ServiceState([](FtgServerState& s) {
    s.active = {"ASA1", "DAL2"};
    s.sessions["ASA1"].by = "TEST_TWR";
    s.sessions["DAL2"].by = "TEST_GND";
    s.routes["ASA1"] = {1, 2};
    s.requests = {"N100"};
    s.reqBy["N100"] = "TEST_GND";
  });
  Command("ftgpanel");
  EXPECT_TRUE(ftgPanelOpen);
  {
    // The braces end the lock before Draw.
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_TRUE(ftgRequestedKeys.count("TEST"));
  }
  Draw();
  // The title bar and its buttons come first, then the flights. ASA1 is our own and has STOP and
  // the end button, DAL2 is another controller's and has neither, and the request N100 has no
  // route to show.
  EXPECT_EQ(MenuIds(), (std::vector<std::string>{"fpmine", "fpbar", "fpmin", "fpclose", "fpemer", "fprollwin",
                                                 "fpbehind", "fpahead", "fpsugjoin", "fpcs/TEST/ASA1", "fpshow/ASA1",
                                                 "fpstop/TEST/ASA1", "fpterm/TEST/ASA1", "fpcs/TEST/DAL2",
                                                 "fpshow/DAL2", "fpcs/TEST/N100", "fpterm/TEST/N100"}));
  const ScreenFakeHost::Object* bar = Object("fpbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->type, 7007);
  EXPECT_TRUE(bar->movable);

  Command("fpmine");
  EXPECT_TRUE(ftgMineOnly.load());
  // The choice is also saved in the settings, not only held in memory.
  EXPECT_EQ(Settings()["ftgMineOnly"], true);
  Draw();
  EXPECT_EQ(Object("fpcs\x1F" "TEST\x1F" "DAL2"), nullptr) << "another controller's session";
  EXPECT_EQ(Object("fpcs\x1F" "TEST\x1F" "N100"), nullptr) << "another controller's request";
  EXPECT_NE(Object("fpcs\x1F" "TEST\x1F" "ASA1"), nullptr);

  Command("fpshow\x1F" "ASA1");
  EXPECT_TRUE(ftgShownRoutes.count("ASA1"));
  Command("fpshow\x1F" "ASA1");
  EXPECT_FALSE(ftgShownRoutes.count("ASA1"));

  Command("fpmin");
  Draw();
  EXPECT_EQ(MenuIds(), (std::vector<std::string>{"fpbar", "fpmin", "fpclose"}));
  Command("fpclose");
  EXPECT_FALSE(ftgPanelOpen);
}

TEST_F(FtgPanels, ALongListScrollsTenRowsAtATime) {
  ServiceState([](FtgServerState& s) {
    for (int i = 0; i < 12; ++i) s.requests.push_back("N10" + std::to_string(i));
  });
  ftgPanelOpen = true;
  // Twelve requests show ten rows, so the last offset is 2; the 5 set here is brought back to it
  // by the draw, and N102 becomes the first row.
  ftgPanelScroll = 5;
  Draw();
  EXPECT_EQ(ftgPanelScroll, 2);
  EXPECT_EQ(Object("fpcs\x1F" "TEST\x1F" "N100"), nullptr);
  EXPECT_NE(Object("fpcs\x1F" "TEST\x1F" "N102"), nullptr);
  ASSERT_NE(Object("fpsup"), nullptr);
  ASSERT_NE(Object("fpsdn"), nullptr);
  Command("fpsup");
  EXPECT_EQ(ftgPanelScroll, 0);
  // Each click moves three rows, so two from 0 give 6.
  Command("fpsdn");
  Command("fpsdn");
  EXPECT_EQ(ftgPanelScroll, 6) << "no upper bound until the next draw";
  Draw();
  EXPECT_EQ(ftgPanelScroll, 2);
}

TEST_F(FtgPanels, ThePanelStaysInsideTheRadarArea) {
  ftgPanelOpen = true;
  fp_x.store(900);
  fp_y.store(500);
  Draw();
  // The area is 400 wide and the panel 576: 400 - 576 = -176, which the left edge then raises to
  // 0.
  EXPECT_EQ(fp_x.load(), 0) << "put back at right - 576, then at the left edge of a narrow area";
  EXPECT_EQ(fp_y.load(), 300 - 76);
  ASSERT_NE(Object("fpbar"), nullptr);
}

TEST_F(FtgPanels, TheDistanceButtonsEditTheWindowAndEveryWindowGoesAgain) {
  ftgPanelOpen = true;
  Draw();
  Command("fpbehind", Object("fpbehind")->area);
  ASSERT_EQ(menuHost_.editBoxes.size(), 1u);
  EXPECT_EQ(menuHost_.editBoxes[0].functionId, 7106);
  EXPECT_EQ(menuHost_.editBoxes[0].initial, "30");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // An entry for a window already sent, so that its removal can be seen once the distance
    // changes.
    ftgWindowTables.windowSent["TEST|ASA1"] = {0.0, 250.0};
  }
  // Stands for the host returning the text typed into the edit box.
  HandlePopupFunction(*plugIn_, kEditFtgBehind, "250", RECT{});
  EXPECT_EQ(ftgBehind, 200) << "at most 200 m";
  EXPECT_EQ(Settings()["ftgBehind"], 200);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_TRUE(ftgWindowTables.windowSent.empty());
  }
  Pin("ftgAhead", 300);
  // The 100 typed here is not taken while the setting is pinned.
  HandlePopupFunction(*plugIn_, kEditFtgAhead, "100", RECT{});
  EXPECT_EQ(ftgAhead, 250) << "a pinned distance stays";
}

TEST_F(FtgPanels, ARowWithoutAnAirportOpensTheMenuAtTheNearestOne) {
  Aircraft("N400", At(0, 0));
  Aircraft("N500", At(30000, 0));
  // The airport field between the two separators is empty, so the airport must come from the
  // aircraft's position. N500 is 30 km from TEST, N400 at its reference point.
  Command("fpcs\x1F\x1F" "N500", RECT{100, 80, 170, 98});
  EXPECT_FALSE(ftgAircraftMenuOpen);
  EXPECT_EQ(Notice(), "FTG: N500 is not at an active airport");
  Command("fpcs\x1F\x1F" "N400", RECT{100, 80, 170, 98});
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_EQ(ftgPanelIcao, "TEST");
  // The menu opens 4 pixels right of the clicked cell, 170 + 4 = 174, level with its top.
  EXPECT_EQ(ftgMenuPos.x, 174);
  EXPECT_EQ(ftgMenuPos.y, 80);
}

// What the controller changes in the state from the aircraft menu shows in
// the list at its next draw, before the service's next state comes.
TEST_F(FtgPanels, TheListShowsAtOnceWhatTheMenuChangedInTheState) {
  const struct {
    const char* name;
    FtgSession session;
    std::vector<std::string> clicks;
    const char* before;
    const char* after;
  } cases[] = {
      {"handoff taken back", FtgSession{"TEST_TWR", "TEST_GND"}, {"hocancel"}, "HO->TEST_GND", "SENT"},
      {"flight adopted", FtgSession{"TEST_APRON", "", "", "", "", false, true}, {"adopt"}, "ADOPT?", "SENT"},
      {"route cleared", FtgSession{"TEST_TWR"}, {"clear", "clear"}, "SENT", "Accepted"},
  };
  for (const auto& c : cases) {
    ServiceState([&](FtgServerState& s) {
      // The whole state is replaced, so nothing of the case before, such as a changed session, is
      // left.
      s = FtgServerState{};
      s.active = {"ASA1"};
      s.sessions["ASA1"] = c.session;
      s.routes["ASA1"] = {1, 2};
    });
    ftgPanelOpen = true;
    // Draws the panel alone and returns whichever of the two status texts it finds, or "neither",
    // which makes a failure readable.
    const auto status = [&] {
      const std::vector<TextBox> texts = TextsDrawnBy([&](HDC dc) { DrawFtgListPanel(*screen_, dc); });
      for (const char* text : {c.before, c.after}) {
        if (std::any_of(texts.begin(), texts.end(), [&](const TextBox& box) { return box.text == text; })) return text;
      }
      return "neither";
    };
    EXPECT_STREQ(status(), c.before) << c.name;
    // The commands act on ASA1, the flight set by the constructor, and no new service state comes
    // in between. "clear" is sent twice since the first click only arms it.
    for (const std::string& click : c.clicks) Command("fam\x1F" + click);
    EXPECT_STREQ(status(), c.after) << c.name;
  }
}

TEST_F(FtgPanels, StopFromThePanelIsRefusedForAnotherControllersFlight) {
  ServiceState([](FtgServerState& s) {
    s.active = {"DAL2"};
    s.sessions["DAL2"].by = "TEST_GND";
    s.routes["DAL2"] = {1};
  });
  const int refreshes = Refreshes();
  Command("fpstop\x1F" "TEST\x1F" "DAL2");
  EXPECT_EQ(Notice(), "FTG: DAL2 is controlled by TEST_GND - only its controller can STOP it");
  // Compared with the count taken before the click, so refreshes caused by the setup do not
  // matter.
  EXPECT_EQ(Refreshes(), refreshes) << "a refusal leaves the screen as it is";
  Command("fpstop\x1F" "TEST");
  EXPECT_EQ(Refreshes(), refreshes) << "a flight command without its callsign does nothing";
}

}  // namespace
