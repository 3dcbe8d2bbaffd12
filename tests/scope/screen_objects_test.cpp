// Clicks, drags and hovers on the screen objects other than the stop bars:
// the product button, the windows' handles, the follow-the-greens marks and
// picks, and the hand cursor.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/upkeep.h"
#include "screen_fixture.h"
#include "state/keys.h"

namespace {

constexpr int kLeft = RevaDiridPlugIn::BUTTON_LEFT;
constexpr int kRight = RevaDiridPlugIn::BUTTON_RIGHT;

// A host whose radar maps pixels to positions around (50, 8): one pixel is
// about one metre, x to the east and y to the south.
class GeoHost : public ScreenFakeHost {
 public:
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude,
                       double* longitude) override {
    *latitude = 50.0 - pt.y / 111'195.0;
    *longitude = 8.0 + pt.x / (111'195.0 * 0.6427876);
  }
};

class ScreenObjectsTest : public ScreenTest {
 protected:
  ScreenObjectsTest() {
    RevaDiridPlugIn::InstallHostServices(&geo_);
    screen_ = OpenScreen();
  }
  ~ScreenObjectsTest() override {
    for (CVrnScreen* screen : std::vector<CVrnScreen*>(liveScreens)) screen->OnScreenClose();
    RevaDiridPlugIn::InstallHostServices(&host_);
    hostwin::SetHostKeyDown(VK_SHIFT, false);
    hostwin::SetHostKeyDown(VK_CONTROL, false);
    ResetFtgState();
    miniWindowPlaces.clear();
    miniWindowOffsets.clear();
  }

  static void ResetFtgState() {
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    ftgStepMode = false;
    ftgStepNodes.clear();
    ftgPreviewEdges = FtgPreviewEdges{};
    ftgHoldListOpen = false;
    ftgRouteBuild = FtgRouteBuildState{};
    ClearJoinCandidates();
    ftgNotes.clear();
    ftgSegmentEdit = FtgSegmentEdit{};
    ftgPanelCallsign.clear();
    ftgPanelIcao.clear();
    ftgMenuPos = FtgMenuPos{};
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{};
    ftgNotice.clear();
  }

  void Click(int type, const std::string& id, POINT point = {0, 0}, int button = kLeft) {
    screen_->OnScreenObjectClick(type, id.c_str(), point, RECT{10, 20, 50, 30}, button);
  }
  void Drag(int type, const std::string& id, int left, int top, bool released) {
    screen_->OnScreenObjectDrag(type, id.c_str(), POINT{left, top}, RECT{left, top, left + 40, top + 12},
                                released);
  }
  void ShiftClick(int type, const std::string& id, POINT point) {
    hostwin::SetHostKeyDown(VK_SHIFT, true);
    Click(type, id, point);
    hostwin::SetHostKeyDown(VK_SHIFT, false);
  }

  std::string SettingsText() const { return ReadFileOrEmpty(log_.folder().File("settings.json")); }

  static std::string FtgNotice() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return NewestFtgNotice();
  }

  ProductLogScope log_;
  GeoHost geo_;
  CVrnScreen* screen_ = nullptr;
};

TEST_F(ScreenObjectsTest, TheProductButtonOpensAndClosesTheMenu) {
  menuScroll = 4;
  Click(7002, "vrn");
  EXPECT_TRUE(menuOpen);
  EXPECT_EQ(menuScroll, 0);
  Click(7002, "vrn", {0, 0}, kRight);  // only the left button
  EXPECT_TRUE(menuOpen);
  Click(7002, "vrn");
  EXPECT_FALSE(menuOpen);
}

// The button and the FTG list panel keep their place in settings.json,
// written once when the drag ends; the other handles move in memory only.
TEST_F(ScreenObjectsTest, DraggedPositionsAreSavedOnReleaseOnly) {
  const struct {
    int type;
    const char* id;
    const char* xKey;
    const char* yKey;
  } saved[] = {{7002, "vrn", "btn_x", "btn_y"}, {7007, "ftgpanel", "fp_x", "fp_y"}};
  for (const auto& c : saved) {
    const std::string before = SettingsText();
    Drag(c.type, c.id, 210, 120, false);
    Drag(c.type, c.id, 230, 140, false);
    EXPECT_EQ(SettingsText(), before) << c.id;
    Drag(c.type, c.id, 250, 160, true);
    const nlohmann::json settings = nlohmann::json::parse(SettingsText());
    EXPECT_EQ(settings[c.xKey], 250) << c.id;
    EXPECT_EQ(settings[c.yKey], 160) << c.id;
  }
  EXPECT_EQ(btn_x.load(), 250);
  EXPECT_EQ(fp_y.load(), 160);

  const std::string before = SettingsText();
  Drag(7011, "lvpdrag", 300, 50, false);
  Drag(7011, "lvpdrag", 310, 60, true);
  EXPECT_EQ(lvpPanelPos.x, 310);
  EXPECT_EQ(lvpPanelPos.y, 60);
  Drag(7008, "ftgmenu", 40, 70, true);
  EXPECT_EQ(ftgMenuPos.x, 40);
  EXPECT_EQ(ftgMenuPos.y, 70);
  EXPECT_EQ(ftgMenuPos.anchorTop, -1);
  EXPECT_EQ(SettingsText(), before);
}

TEST_F(ScreenObjectsTest, APickWindowFollowsItsHandle) {
  ASSERT_TRUE(PlacePickWindow("EDDF", "B1", 100, 100, 0));
  ASSERT_TRUE(PlacePickWindow("EDDF", "B2", 300, 100, 0));
  Drag(7011, "lom\x1F" "EDDF\x1F" "B2\x1F" "drag", 320, 90, false);
  EXPECT_EQ(pickWindows[1].x, 320);
  EXPECT_EQ(pickWindows[1].y, 90);
  EXPECT_EQ(pickWindows[0].x, 100);
  Drag(7011, "lom\x1F" "EDDF\x1F" "B9\x1F" "drag", 1, 1, true);  // no such window
  Drag(7011, "lom\x1F" "EDDF", 1, 1, true);                     // too few fields
  EXPECT_EQ(pickWindows[1].x, 320);
}

// The host reports where the dragged title is, not how far it moved since
// the last step, and the window need not be drawn between two steps: each
// step puts the window's corner where the title is, as an offset from the
// window's home beside its bar.
TEST_F(ScreenObjectsTest, ADraggedMiniWindowFollowsThePointer) {
  const std::string key = "EDDF\x1F" "B1";
  const std::string id = "lmd\x1F" + key;
  auto place = [&](POINT corner, POINT home) {
    std::lock_guard<std::mutex> lock(stateMutex);
    miniWindowPlaces[key] = MiniWindowPlace{corner, home};
  };
  auto offset = [&] {
    std::lock_guard<std::mutex> lock(stateMutex);
    return miniWindowOffsets.at(key);
  };
  place({100, 100}, {100, 100});
  Drag(7010, id, 110, 105, false);
  Drag(7010, id, 130, 120, false);  // not drawn in between
  Drag(7010, id, 130, 120, true);
  EXPECT_EQ(offset().x, 30);
  EXPECT_EQ(offset().y, 20);

  // Drawn at its new place, then dragged again: the move adds to the offset.
  place({130, 120}, {100, 100});
  Drag(7010, id, 125, 140, false);
  place({125, 140}, {100, 100});  // drawn between the steps this time
  Drag(7010, id, 120, 150, true);
  EXPECT_EQ(offset().x, 20);
  EXPECT_EQ(offset().y, 50);

  // Dragged far past the radar area's edge, the window was drawn against
  // it: the first step back moves it, with no dead stretch to undo first.
  Drag(7010, id, 900, 150, true);
  place({162, 150}, {100, 100});  // clamped inside a 400 px wide area
  Drag(7010, id, 150, 150, true);
  EXPECT_EQ(offset().x, 50);

  // A window not drawn yet stays where it is.
  Drag(7010, "lmd\x1F" "EDDF\x1F" "B7", 10, 10, true);
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_EQ(miniWindowOffsets.count("EDDF\x1F" "B7"), 0u);
}

TEST_F(ScreenObjectsTest, HoveringTheScopesObjectsShowsTheHand) {
  FullRefresh(screen_);  // loads the cursors
  ASSERT_NE(handCursor, nullptr);
  for (int type : {7001, 7002, 7003, 7004, 7005, 7006, 7007, 7008, 7010, 7011, 7012, 7013}) {
    hoverFlag.store(false);
    SetCursor(nullptr);
    screen_->OnScreenObjectHover(type, "x", POINT{1, 1}, RECT{0, 0, 2, 2});
    EXPECT_TRUE(hoverFlag.load()) << type;
    EXPECT_EQ(SetCursor(nullptr), handCursor) << type;
  }
  for (int type : {7000, 7009, 7014, 1}) {
    hoverFlag.store(false);
    screen_->OnScreenObjectHover(type, "x", POINT{1, 1}, RECT{0, 0, 2, 2});
    EXPECT_FALSE(hoverFlag.load()) << type;
    EXPECT_EQ(SetCursor(nullptr), nullptr) << type;
  }
}

// --- follow-the-greens ---------------------------------------------------------

class FtgObjectsTest : public ScreenObjectsTest {
 protected:
  FtgObjectsTest() {
    // One straight edge of about 715 m to the east of (50, 8).
    TaxiNetwork network;
    network.available = true;
    TaxiEdge edge;
    edge.id = 7;
    edge.a = "n1";
    edge.b = "n2";
    edge.points = {{50.0, 8.0}, {50.0, 8.01}};
    network.edges = {edge};
    screen_->taxiNetworkCopy["EDDF"] = network;
    ftgPreviewEdges.order = {7};
    ftgPreviewEdges.ids = {7};
    ftgPreviewShown = true;
    ftgPreviewCallsign = "DLH4AB";
    ftgPreviewIcao = "EDDF";
  }

  static FtgGreensEnd GreensEnd() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return ftgGreensEnd;
  }
};

TEST_F(FtgObjectsTest, AShiftClickOnThePreviewRouteSetsAndRemovesTheGreensEnd) {
  ShiftClick(7004, "EDDF\x1F" "0", POINT{300, 30});  // 30 m beside the route
  EXPECT_NEAR(GreensEnd().along, 300.0, 2.0);
  EXPECT_NEAR(GreensEnd().point.lon, 8.0 + 300 / (111'195.0 * 0.6427876), 1e-5);
  EXPECT_TRUE(FtgNotice().empty());

  ShiftClick(7004, "EDDF\x1F" "0", POINT{310, -5});  // within 15 m of the mark
  EXPECT_EQ(GreensEnd().along, -1.0);
  EXPECT_EQ(FtgNotice(), "FTG: greens-end mark removed - DLH4AB's route lights to its end");
}

TEST_F(FtgObjectsTest, GreensEndClicksThatAreRefused) {
  const struct {
    POINT at;
    const char* notice;
  } cases[] = {
      {{300, 45}, "FTG: greens-end mark - Shift+click ON the route line (within 40 m of it)"},
      {{3, 0}, "FTG: greens-end mark ignored - it sits at the very start of the route"},
      {{714, 0}, "FTG: greens-end mark ignored - it sits at the route's end already (no cap needed)"},
  };
  for (const auto& c : cases) {
    ShiftClick(7004, "EDDF\x1F" "0", c.at);
    EXPECT_EQ(FtgNotice(), c.notice) << c.at.x;
    EXPECT_EQ(GreensEnd().along, -1.0) << c.at.x;
  }
  // Without Shift, on another airport's route, or with no preview: nothing.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgNotice.clear();
  }
  Click(7004, "EDDF\x1F" "0", POINT{300, 0});
  ShiftClick(7004, "EDDM\x1F" "0", POINT{300, 0});
  ftgPreviewShown = false;
  ShiftClick(7004, "EDDF\x1F" "0", POINT{300, 0});
  EXPECT_EQ(GreensEnd().along, -1.0);
  EXPECT_TRUE(FtgNotice().empty());
}

TEST_F(FtgObjectsTest, NodeClicksBuildTheRouteNodeByNode) {
  ftgRouteBuildMode = true;
  ftgStepMode = true;
  Click(7005, "EDDF\x1F" "n1");
  Click(7005, "EDDF\x1F" "n2");
  Click(7005, "EDDF\x1F" "n1");  // listed already
  EXPECT_EQ(ftgStepNodes, (std::vector<std::string>{"n1", "n2"}));
  hostwin::SetHostKeyDown(VK_CONTROL, true);
  Click(7005, "EDDF\x1F" "n1");
  hostwin::SetHostKeyDown(VK_CONTROL, false);
  EXPECT_EQ(ftgStepNodes, (std::vector<std::string>{"n2"}));
  Click(7005, "EDDM\x1F" "n3");  // another airport's node
  EXPECT_EQ(ftgStepNodes, (std::vector<std::string>{"n2"}));
  EXPECT_EQ(ftgPanelCallsign, "DLH4AB");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_TRUE(ftgRouteBuildMode);

  // A route to a destination ends the building at the first node.
  ftgStepMode = false;
  Click(7005, "EDDF\x1F" "n2");
  EXPECT_FALSE(ftgRouteBuildMode);
}

TEST_F(FtgObjectsTest, ACtrlDragTakesANodeOutOfTheRouteWhenReleased) {
  ftgStepNodes = {"n1", "n2"};
  hostwin::SetHostKeyDown(VK_CONTROL, true);
  Drag(7005, "EDDF\x1F" "n1", 5, 5, false);
  EXPECT_EQ(ftgStepNodes.size(), 2u);
  Drag(7005, "EDDF\x1F" "n1", 9, 9, true);
  hostwin::SetHostKeyDown(VK_CONTROL, false);
  EXPECT_EQ(ftgStepNodes, (std::vector<std::string>{"n2"}));
  EXPECT_FALSE(ftgSegmentEdit.active);

  // Without Ctrl the dragged node becomes the route point being edited.
  Drag(7005, "EDDF\x1F" "n2", 5, 5, false);
  EXPECT_TRUE(ftgSegmentEdit.active);
  EXPECT_EQ(ftgSegmentEdit.dragStartNode, "n2");
}

TEST_F(FtgObjectsTest, AHoldingPointPickChoosesTheEndOfTheStandardRoute) {
  ftgRouteBuild.routeId = 0;
  ftgRouteBuild.icao = "EDDF";
  ftgRouteBuild.callsign = "DLH4AB";
  ftgRouteBuild.holds = {FtgHoldCandidate{"h1", "A1", "A1"}, FtgHoldCandidate{"h2", "A2", "A2"}};
  ftgHoldListOpen = true;
  Click(7013, "EDDF\x1F" "1");
  EXPECT_EQ(ftgRouteBuild.holdIndex, 1);
  EXPECT_FALSE(ftgHoldListOpen);
  Click(7013, "EDDF\x1F" "2");  // beyond the list: the route's own end
  EXPECT_EQ(ftgRouteBuild.holdIndex, -1);
  Click(7013, "EDDF\x1F" "0", {0, 0}, kRight);
  EXPECT_EQ(ftgRouteBuild.holdIndex, -1);
}

}  // namespace
