// The menu panel, the claims list and the LVP panel as a controller sees them
// on a real screen: the rows and their command objects in order, where the
// panel hangs, the pinned rows, the scrolling list with its boxes, and the
// LVP panel's airports.
#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/gdi/recording.h"
#include "scope/panel_paint.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "menu_fixture.h"
#include "text_boxes.h"
#include "scope/product_button.h"

namespace {

using MenuPanel = MenuTest;

const char kSep = '\x1F';

std::string Id(std::initializer_list<std::string> parts) {
  std::string id;
  for (const std::string& part : parts) id += (id.empty() ? "" : std::string(1, kSep)) + part;
  return id;
}

// Puts bars of `airport` on these runways into the table the screens copy.
void InstallBars(const std::string& airport, const std::vector<std::string>& runways) {
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const std::string& runway : runways) barTable.push_back(MakeBar(airport, "B" + runway, {runway}));
  if (std::find(activeAirports.begin(), activeAirports.end(), airport) == activeAirports.end())
    activeAirports.push_back(airport);
  ++changeCounter;
}

bool AnyPixelOf(const hostwin::Image& picture, RECT area, COLORREF colour) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (picture.Colour(x, y) == colour) return true;
  return false;
}

TEST_F(MenuPanel, OpensBelowTheButtonWithItsRowsInOrder) {
  Redraw();
  EXPECT_TRUE(CommandIds().empty()) << "closed";
  menuOpen = true;
  Redraw();
  const RECT button = ProductButtonRect();
  EXPECT_EQ(CommandIds(), (std::vector<std::string>{"ftgpanel", "lightpanel", "vrntags", Id({"sect", "bar"}),
                                                    Id({"sect", "ihp"}), Id({"sect", "thl"}), Id({"sect", "rel"}),
                                                    Id({"sect", "lead"}), "token"}));
  // LVP, FTG, panel, tags, five sections, token, separator, note: 12 rows.
  EXPECT_EQ(menuRect.left, button.left);
  EXPECT_EQ(menuRect.top, button.top + 21);
  // 226 px, widened for "claim a runway first" (TheRowsLabelAndValueNeverOverlap).
  EXPECT_GE(menuRect.right - menuRect.left, 226);
  EXPECT_EQ(menuRect.bottom - menuRect.top, 12 * 18 + 4);
  const ScreenFakeHost::Object* first = FindObject("ftgpanel");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->area.left, menuRect.left + 1);
  EXPECT_EQ(first->area.top, menuRect.top + 2 + 18);
  EXPECT_EQ(first->area.right, menuRect.right - 1);
  EXPECT_FALSE(first->movable);
  EXPECT_EQ(first->message, "");
  const hostwin::Image picture = Picture();
  EXPECT_EQ(picture.Colour(menuRect.left, menuRect.top + 30), RGB(110, 110, 114)) << "border";
  EXPECT_EQ(picture.Colour(menuRect.right - 3, menuRect.bottom - 3), RGB(52, 52, 54)) << "background";

  // An open section's rows come right below its header.
  openMenuSections = {"rel"};
  Redraw();
  const std::vector<std::string> ids = CommandIds();
  const auto header = std::find(ids.begin(), ids.end(), Id({"sect", "rel"}));
  ASSERT_NE(header, ids.end());
  EXPECT_EQ(std::vector<std::string>(header + 1, header + 6),
            (std::vector<std::string>{"relcantic", "relairborne", "reldepspd", "relarrwin", "relshow"}));
}

TEST_F(MenuPanel, HangsAboveTheButtonWhenThereIsNoRoomBelowAndNeverLeavesTheRadarArea) {
  menuOpen = true;
  btn_x.store(300);
  btn_y.store(280);
  Redraw();
  const RECT button = ProductButtonRect();
  const int height = 12 * 18 + 4;
  EXPECT_EQ(menuRect.bottom, button.top - 3);
  EXPECT_EQ(menuRect.right, 400) << "pushed left into the radar area";

  // Too tall either way: pushed up from the bottom, never above the top.
  openMenuSections = {"bar", "ihp", "lead"};
  btn_y.store(150);
  Redraw();
  EXPECT_EQ(menuRect.top, 0);
  EXPECT_GT(menuRect.bottom - menuRect.top, 300);
  // Fitting neither below nor above the button: pushed up from the bottom.
  openMenuSections.clear();
  Redraw();
  EXPECT_EQ(menuRect.bottom, 300);
  EXPECT_EQ(menuRect.top, 300 - height);
}

TEST_F(MenuPanel, APinnedRowIsGreyMarkedAndWidensThePanelWithAnyValue) {
  menuOpen = true;
  openMenuSections = {"rel"};
  Pin("relAirborne", 300);
  Redraw();
  EXPECT_GT(menuRect.right - menuRect.left, 226) << "the pinned row's label and value need the room";
  const int pinnedWidth = menuRect.right - menuRect.left;

  // A value far beyond any setting, or one that is not a number, is written
  // out (or marked) in full: the panel only grows, nothing is cut or broken.
  relEngine.relAirborne = 1e300;
  Redraw();
  EXPECT_GT(menuRect.right - menuRect.left, pinnedWidth + 1000);
  relEngine.relAirborne = std::numeric_limits<double>::quiet_NaN();
  relEngine.relDepSpd = std::numeric_limits<double>::infinity();
  Redraw();
  EXPECT_LT(menuRect.right - menuRect.left, pinnedWidth + 100);
}

// The menu drawn into a memory context, with the texts it wrote.
std::vector<TextBox> DrawMenuTexts(CVrnScreen& screen) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 300);
  HGDIOBJ old = SelectObject(dc, bitmap);
  gdirecord::Start(dc);
  DrawMenuPanel(screen, dc, CopyBarClaims(), false);
  const std::vector<TextBox> boxes = TextBoxesOf(screen, gdirecord::Stop(dc));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return boxes;
}

TEST_F(MenuPanel, TheRowsLabelAndValueNeverOverlap) {
  menuOpen = true;
  openMenuSections = {"bar", "ihp", "thl", "rel", "lead"};
  // The widest values each row shows.
  leadShow.store(2);
  leadMiniSec.store(0);
  relEngine.relDepSpd = 0.0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    leadOnMiniWindows[MakeCompositeKey("EDDF", "B1")] = LeadOnMiniWindow{};
  }
  EnsureScreenFonts(*screen_);
  const std::vector<TextBox> boxes = DrawMenuTexts(*screen_);
  ASSERT_GT(boxes.size(), 30u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const RECT& a = boxes[i].box;
    EXPECT_TRUE(a.left >= menuRect.left + 4 && a.right <= menuRect.right - 4)
        << boxes[i].text << " leaves the panel: " << a.left << ".." << a.right << " in " << menuRect.left << ".."
        << menuRect.right;
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(Overlap(a, boxes[j].box)) << "\"" << boxes[i].text << "\" and \"" << boxes[j].text << "\"";
  }
  EXPECT_NE(std::find_if(boxes.begin(), boxes.end(), [](const TextBox& b) { return b.text == "mini window"; }),
            boxes.end());
}

TEST_F(MenuPanel, Is226WideWhenEveryRowFits) {
  InstallBars("EDDF", {"25C"});
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[k25C] = true;
  }
  menuOpen = true;
  Redraw();
  EXPECT_EQ(menuRect.right - menuRect.left, 226);
  // A value that needs more room widens the panel by what it needs.
  openMenuSections = {"lead"};
  Redraw();
  EXPECT_GT(menuRect.right - menuRect.left, 226);
}

TEST_F(MenuPanel, TheClaimsListShowsTheBoxesOfAnExpandedAirport) {
  InstallBars("EDDF", {"18", "25C", "APRON"});
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[k25C] = true;
    barClaimOwners[k25C] = "EDDF_TWR";
    barClaimOwners[MakeCompositeKey("EDDF", "18")] = "EDDF_N_TWR";
    thlClaims[MakeCompositeKey("EDDF", "18")] = true;
  }
  menuOpen = true;
  Redraw();
  std::vector<std::string> ids = CommandIds();
  EXPECT_EQ(ids.back(), Id({"ap", "EDDF"})) << "collapsed: the title row only";

  expandedClaimAirports = {"EDDF"};
  Redraw();
  ids = CommandIds();
  const auto title = std::find(ids.begin(), ids.end(), Id({"ap", "EDDF"}));
  ASSERT_NE(title, ids.end());
  EXPECT_EQ(std::vector<std::string>(title + 1, ids.end()),
            (std::vector<std::string>{Id({"bar", "EDDF", "18"}), Id({"thl", "EDDF", "18"}), Id({"rel", "EDDF", "18"}),
                                      Id({"bar", "EDDF", "25C"}), Id({"thl", "EDDF", "25C"}),
                                      Id({"rel", "EDDF", "25C"}), Id({"bar", "EDDF", "APRON"})}))
      << "the apron row has its BAR box only";

  // The boxes in their colours: another's bar claim dull red, this
  // controller's green, its THL claim red, a free box its border alone.
  const hostwin::Image picture = Picture();
  auto boxCentre = [&](const std::string& id) {
    const ScreenFakeHost::Object* object = FindObject(id);
    EXPECT_NE(object, nullptr) << id;
    return object ? POINT{(object->area.left + object->area.right) / 2, (object->area.top + object->area.bottom) / 2}
                  : POINT{0, 0};
  };
  const POINT other = boxCentre(Id({"bar", "EDDF", "18"}));
  const POINT mine = boxCentre(Id({"bar", "EDDF", "25C"}));
  const POINT thl = boxCentre(Id({"thl", "EDDF", "18"}));
  const POINT free = boxCentre(Id({"rel", "EDDF", "18"}));
  EXPECT_EQ(picture.Colour(other.x, other.y), RGB(150, 96, 96));
  EXPECT_EQ(picture.Colour(mine.x, mine.y), RGB(70, 200, 130));
  EXPECT_EQ(picture.Colour(thl.x, thl.y), RGB(232, 60, 60));
  EXPECT_EQ(picture.Colour(free.x, free.y), RGB(52, 52, 54));
  EXPECT_EQ(picture.Colour(free.x - 6, free.y), RGB(150, 150, 154)) << "the free box's border";
}

TEST_F(MenuPanel, ALongClaimsListScrollsAndRegistersOnlyTheBoxesShown) {
  std::vector<std::string> runways;
  for (int i = 1; i <= 23; ++i) runways.push_back("R" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  InstallBars("EDDF", runways);
  expandedClaimAirports = {"EDDF"};
  menuOpen = true;
  menuScroll = 20;
  // Title, headers and 23 runways: 25 rows, at most 10 shown.
  Redraw();
  EXPECT_EQ(menuScroll, 15);
  std::vector<std::string> ids = CommandIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "scrollup"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "scrolldown"), ids.end());
  const auto boxes = std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.rfind("bar", 0) == 0; });
  EXPECT_EQ(boxes, 10);
  EXPECT_NE(std::find(ids.begin(), ids.end(), Id({"bar", "EDDF", "R23"})), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), Id({"bar", "EDDF", "R13"})), ids.end());

  menuScroll = 0;
  Redraw();
  ids = CommandIds();
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "scrollup"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "scrolldown"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), Id({"ap", "EDDF"})), ids.end());
}

TEST_F(MenuPanel, ClaimsAtInactiveAirportsAreListedToBeReleased) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {"EDDF"};
    myCallsign = "EDDF_TWR";
    claimList = {{"EDDM", "08L", "bar", "EDDF_TWR"}, {"EDDM", "26R", "thl", "EDDF_TWR"},
                 {"EDDM", "08L", "rel", "EDDF_TWR"}, {"EDDM", "08R", "bar", "EDDM_TWR"}};
  }
  menuOpen = true;
  Redraw();
  const std::vector<std::string> ids = CommandIds();
  const std::string row = Id({"offrel", "EDDM", "08L"});
  EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()),
            (std::vector<std::string>{row + kSep + "bar", row + kSep + "rel", Id({"offrel", "EDDM", "26R", "thl"})}));
}

TEST_F(MenuPanel, TheLvpPanelListsTheClaimedAirportsAndFollowsTheButtonUntilDragged) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[MakeCompositeKey("EDDM", "08L")] = true;
    barClaims[k25C] = true;
    activeAirports = {"EDDF", "EDDM"};
    lvpAirports = {"EDDM"};
  }
  lvpPanelOpen = true;
  Redraw();
  const RECT button = ProductButtonRect();
  EXPECT_EQ(lvpPanelRect.left, button.left);
  EXPECT_EQ(lvpPanelRect.top, button.top + 21);
  EXPECT_EQ(lvpPanelRect.right - lvpPanelRect.left, 150);
  EXPECT_EQ(lvpPanelRect.bottom - lvpPanelRect.top, 58);
  EXPECT_EQ(CommandIds(), (std::vector<std::string>{"lvpclose", Id({"lvpap", "EDDF"}), Id({"lvpap", "EDDM"})}));
  const ScreenFakeHost::Object* handle = FindObject("lvpdrag");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->type, 7011);
  EXPECT_TRUE(handle->movable);
  // EDDM's code in yellow: LVP is on there.
  const hostwin::Image picture = Picture();
  const RECT eddm = FindObject(Id({"lvpap", "EDDM"}))->area;
  const RECT eddf = FindObject(Id({"lvpap", "EDDF"}))->area;
  EXPECT_TRUE(AnyPixelOf(picture, eddm, RGB(255, 221, 0)));
  EXPECT_FALSE(AnyPixelOf(picture, eddf, RGB(255, 221, 0)));

  // Dragged, it stays where it was put when the button moves.
  screen_->OnScreenObjectDrag(7011, "lvpdrag", POINT{200, 150}, RECT{200, 150, 330, 168}, true);
  btn_x.store(50);
  Redraw();
  EXPECT_EQ(lvpPanelRect.left, 200);
  EXPECT_EQ(lvpPanelRect.top, 150);

  // The last claim gone, the panel closes at its next drawing.
  Locked([] {
    barClaims.clear();
    return 0;
  });
  Redraw();
  EXPECT_FALSE(lvpPanelOpen);
  EXPECT_TRUE(CommandIds().empty());
}

TEST_F(MenuPanel, TheButtonCountsBarClaimsAtInactiveAirportsAndLvpServedOnAnyField) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "EDDF_TWR";
    activeAirports = {"EDDF"};
    claimList = {{"EDDM", "08L", "bar", "EDDF_TWR"}, {"EDDM", "26R", "thl", "EDDF_TWR"},
                 {"EDDM", "26L", "bar", "EDDM_TWR"}, {"EDDF", "18", "bar", "EDDF_TWR"}};
    EXPECT_EQ(CountButtonClaims({{k25C, true}, {MakeCompositeKey("EDDF", "18"), false}}), 2);
  }
  // An airport the service reports with LVP on its field, though this scope
  // knows it from that list alone: the badge, and a button as wide as its
  // label needs beside it.
  Redraw();
  const RECT plain = ProductButtonRect();
  EXPECT_NE(Picture().Colour(plain.right - 3, plain.top + 9), RGB(255, 221, 0));
  Locked([] {
    claimList.clear();
    return lvpState.lvpReported["EDDM"] = true;
  });
  Redraw();
  const RECT badged = ProductButtonRect();
  EXPECT_EQ(Picture().Colour(badged.right - 3, badged.top + 9), RGB(255, 221, 0));
  Locked([] { return claimList = {{"EDDM", "08L", "bar", "EDDF_TWR"}}, 0; });
  Redraw();
  EXPECT_GT(ProductButtonRect().right - ProductButtonRect().left, badged.right - badged.left)
      << "\"Varnoke 1\" is wider than \"Varnoke\"";
}

}  // namespace
