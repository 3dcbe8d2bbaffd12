// How radar screens subclass the host's windows, which screen a window
// belongs to, and what the window procedures do with paints, presses, the
// cursor and the wheel; and the restoring at unload.
#include <algorithm>

#include "ftg/actions/menu_tag_functions.h"
#include "screen_fixture.h"

namespace {

using RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS;
using RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS;

using ScreenWindows = ScreenTest;

TEST_F(ScreenWindows, TwoScreensInOneWindowSubclassItOnceAndTheLastToRefreshOwnsIt) {
  CVrnScreen* first = OpenScreen();
  CVrnScreen* second = OpenScreen();

  // The first refresh of a screen installs our procedure and keeps the host's in prevWndProcs. The
  // second screen draws into the same window, so its refresh must find that entry and leave it
  // alone: stored again, the previous procedure would be our own, and a message passed on would
  // come straight back.
  Refresh(first, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), ProcValue(&RadarWindowProc));
  ASSERT_EQ(prevWndProcs.size(), 1u);
  EXPECT_EQ(prevWndProcs[radar_], &HostRadarProc);
  EXPECT_EQ(screenByWindow[radar_], first);

  Refresh(second, REFRESH_PHASE_AFTER_LISTS);
  Refresh(second, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_EQ(prevWndProcs[radar_], &HostRadarProc) << "subclassed a second time";
  EXPECT_EQ(screenByWindow[radar_], second);
  // One phase is enough to move the window to another screen: an after-lists refresh counts
  // without a before-tags one ahead of it.
  Refresh(first, REFRESH_PHASE_AFTER_LISTS);
  EXPECT_EQ(screenByWindow[radar_], first);

  // The top-level window, once, from the active window's root.
  EXPECT_TRUE(topWindowSubclassed);
  EXPECT_EQ(topWindow, top_);
  EXPECT_EQ(GetWindowLongA(top_, GWL_WNDPROC), ProcValue(&TopWindowProc));
  EXPECT_EQ(topWindowPrevProc, &HostTopProc);

  // One paint reaches the host once, through the one installed procedure.
  SendMessageA(radar_, WM_PAINT, 0, 0);
  EXPECT_EQ(hostMessages[radar_][WM_PAINT], 1);
}

TEST_F(ScreenWindows, WithoutAnActiveWindowTheTopLevelIsTriedAgainAtTheNextRefresh) {
  CVrnScreen* screen = OpenScreen();
  // Without an active window there is no root to find. The flag has to stay false here, so that
  // the next refresh makes another attempt.
  hostwin::SetActiveHostWindow(nullptr);
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_FALSE(topWindowSubclassed);
  EXPECT_EQ(topWindow, nullptr);
  // The radar window is the active one now: its root is the top level.
  hostwin::SetActiveHostWindow(radar_);
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_TRUE(topWindowSubclassed);
  EXPECT_EQ(topWindow, top_);
}

TEST_F(ScreenWindows, ClosingAScreenTakesItOutOfLiveScreensAndTheWindowTable) {
  CVrnScreen* first = OpenScreen();
  CVrnScreen* second = OpenScreen();
  FullRefresh(first);
  FullRefresh(second);

  // The window's entry names the second screen, which refreshed last. Closing the first must
  // therefore drop only entries that point to itself; erasing by window would leave the second
  // screen without its window.
  first->OnScreenClose();
  EXPECT_EQ(liveScreens, std::vector<CVrnScreen*>{second});
  EXPECT_EQ(screenByWindow[radar_], second) << "the window belongs to the screen that drew last";

  second->OnScreenClose();
  EXPECT_TRUE(liveScreens.empty());
  // Asked with count because operator[] would insert an empty entry for the window.
  EXPECT_EQ(screenByWindow.count(radar_), 0u);
  // The window lives on, subclassed: its paints still reach the host and
  // nothing of the freed screens.
  SendMessageA(radar_, WM_PAINT, 0, 0);
  EXPECT_EQ(hostMessages[radar_][WM_PAINT], 1);
  EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), ProcValue(&RadarWindowProc));
}

TEST_F(ScreenWindows, ADestroyedWindowGetsTheHostProcedureBackBeforeTheHostSeesItsEnd) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  // DestroyWindow sends WM_DESTROY before it returns, so the restoring, the host's own handling
  // and the clearing of both tables are all done by the next line.
  DestroyWindow(radar_);
  EXPECT_EQ(procedureAtDestroy[radar_], ProcValue(&HostRadarProc));
  EXPECT_EQ(hostMessages[radar_][WM_DESTROY], 1);
  EXPECT_TRUE(prevWndProcs.empty());
  EXPECT_TRUE(screenByWindow.empty());
}

// Answers everything itself: a procedure installed over ours that never
// passes WM_DESTROY on, so our table keeps the window after it is gone.
LRESULT Intruder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ScreenWindows, UnloadingRestoresEveryProcedureThatStillExistsAndSkipsADestroyedWindow) {
  // The second window lets one unload meet both cases: radar_ is alive and gets its procedure
  // back, while this one is gone with its entry left behind.
  HWND other = hostwin::CreateHostWindow({"other", top_, {10, 40}, 100, 100, 0, &HostRadarProc});
  CVrnScreen* first = OpenScreen();
  CVrnScreen* second = OpenScreen();
  FullRefresh(first);
  FullRefresh(second, other);
  ASSERT_EQ(prevWndProcs.size(), 2u);
  // Installed after the refresh, so that it sits on top of RadarWindowProc. Put in earlier, it
  // would itself have been saved as the window's previous procedure.
  SetWindowLongA(other, GWL_WNDPROC, ProcValue(&Intruder));
  DestroyWindow(other);
  ASSERT_EQ(prevWndProcs.count(other), 1u) << "the case needs a stale entry";

  // Both screens are still open here, so the restoring has to empty screenByWindow by itself and
  // cannot count on OnScreenClose having run.
  RestoreWindowProcedures();
  EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), ProcValue(&HostRadarProc));
  EXPECT_EQ(GetWindowLongA(top_, GWL_WNDPROC), ProcValue(&HostTopProc));
  EXPECT_TRUE(prevWndProcs.empty());
  EXPECT_TRUE(screenByWindow.empty());
  EXPECT_FALSE(topWindowSubclassed);
  EXPECT_EQ(topWindow, nullptr);
}

TEST_F(ScreenWindows, UnloadingSkipsADestroyedTopLevelWindow) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  // Closing the screen leaves the procedures installed, so both windows are still subclassed when
  // they are destroyed.
  screen->OnScreenClose();
  DestroyWindow(top_);  // takes the radar window with it
  // Neither window exists any more at this point; the restoring must still end with the flag
  // cleared and the table empty.
  RestoreWindowProcedures();
  EXPECT_FALSE(topWindowSubclassed);
  EXPECT_TRUE(prevWndProcs.empty());
}

TEST_F(ScreenWindows, PhasesOtherThanOneAndThreeDrawAndSubclassNothing) {
  CVrnScreen* screen = OpenScreen();
  // Both snapshots are taken once, before the loop, so a change made in one phase also shows in
  // the checks of the later ones.
  const hostwin::Image before = Picture();
  const hostwin::LiveCounts live = hostwin::CountLive();
  for (int phase : {RevaDiridPlugIn::REFRESH_PHASE_BACK_BITMAP, RevaDiridPlugIn::REFRESH_PHASE_AFTER_TAGS, 4, -1}) {
    Refresh(screen, phase);
    EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), ProcValue(&HostRadarProc)) << phase;
    EXPECT_EQ(GetWindowLongA(top_, GWL_WNDPROC), ProcValue(&HostTopProc)) << phase;
    EXPECT_TRUE(prevWndProcs.empty()) << phase;
    EXPECT_TRUE(screenByWindow.empty()) << phase;
    EXPECT_TRUE(host_.objects.empty()) << phase;
    // A font created and kept would change neither the pixels nor the registered objects, so the
    // live count is compared as well.
    EXPECT_EQ(hostwin::CountLive().fonts, live.fonts) << phase;
    EXPECT_EQ(Picture().pixels, before.pixels) << phase;
  }
}

TEST_F(ScreenWindows, AMemoryContextIsDrawnIntoWithoutSubclassingAnything) {
  CVrnScreen* screen = OpenScreen();
  // A memory context belongs to no window, so there is nothing to subclass and no key for
  // screenByWindow. Drawing and registering go on all the same.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 400, 300);
  HGDIOBJ own = SelectObject(memory, bitmap);
  screen->OnScreenRefresh(memory, REFRESH_PHASE_AFTER_LISTS);
  EXPECT_TRUE(prevWndProcs.empty());
  EXPECT_TRUE(screenByWindow.empty());
  EXPECT_FALSE(host_.objects.empty());
  // The bitmap has to leave the context first, because DeleteObject fails on a bitmap that is
  // still selected.
  SelectObject(memory, own);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(ScreenWindows, APaintRedrawsThePanelsWithoutRegisteringAnything) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  const std::size_t registered = host_.objects.size();
  const RECT button = ProductButtonRect();
  // Paint over the button as the host's own paint could.
  HDC dc = GetDC(radar_);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &button, red);
  DeleteObject(red);
  ReleaseDC(radar_, dc);

  SendMessageA(radar_, WM_PAINT, 0, 0);
  // The point lies inside the rectangle just filled with red, so reading dark grey there proves
  // that the paint drew the button again.
  EXPECT_EQ(Picture().Colour(button.left + 80, button.top + 16), RGB(52, 52, 54));
  EXPECT_EQ(host_.objects.size(), registered);
  // overlayOnly keeps a drawing pass from registering objects. Left set after the paint, it would
  // make the next real refresh register nothing to click.
  EXPECT_FALSE(screen->overlayOnly);
}

TEST_F(ScreenWindows, APressClosesThePopupsItMissesAndRepaintsOnceAllAreClosed) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  const RECT button = ProductButtonRect();
  menuOpen = true;
  menuRect = RECT{12, 59, 238, 200};
  lvpPanelOpen = true;
  lvpPanelRect = RECT{300, 10, 390, 80};
  // The last value is the pin: 1 keeps A1 open when a press misses it, 0 lets A2 close.
  pickWindows.push_back({"KTST", "A1", 0, 0, RECT{200, 200, 260, 260}, 1});
  pickWindows.push_back({"KTST", "A2", 0, 0, RECT{200, 100, 260, 160}, 0});
  // Takes away a repaint asked for during the set-up, so that the checks below see only those
  // caused by presses.
  hostwin::TakeInvalidation(radar_);

  // The click that follows a press on the button toggles the menu. If the press had already closed
  // it, that click would open it again.
  const LPARAM onButton = MAKELPARAM(button.left + 5, button.top + 5);
  SendMessageA(radar_, WM_LBUTTONDOWN, MK_LBUTTON, onButton);
  EXPECT_TRUE(menuOpen) << "a press on the button leaves the menu to the button";
  EXPECT_FALSE(lvpPanelOpen);
  ASSERT_EQ(pickWindows.size(), 1u);
  EXPECT_EQ(pickWindows[0].barId, "A1") << "a pinned window stays";
  EXPECT_FALSE(hostwin::TakeInvalidation(radar_)) << "a popup is still open";

  // The right button closes popups too. The point (300, 250) is outside the menu, which ends at x
  // = 238, and outside A1, which ends at 260.
  SendMessageA(radar_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 250));
  EXPECT_FALSE(menuOpen);
  pickWindows.clear();  // the pinned one closes with its mini window, not by a press
  menuOpen = true;
  SendMessageA(radar_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(390, 290));
  EXPECT_FALSE(menuOpen);
  EXPECT_TRUE(hostwin::TakeInvalidation(radar_)) << "the last popup closed";
  // Only the two left presses count here; the right one arrives under its own message.
  EXPECT_EQ(hostMessages[radar_][WM_LBUTTONDOWN], 2) << "presses go on to the host";
}

TEST_F(ScreenWindows, TheTopLevelShowsTheHandWhileHoveringUntilTheNextRefresh) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  // WM_SETCURSOR carries the hit-test code in the low word of lParam and the mouse message in the
  // high word.
  const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  hoverFlag.store(true);
  // TRUE ends the cursor handling. Were the message passed on as well, the host would put its
  // arrow back over the hand.
  EXPECT_EQ(SendMessageA(top_, WM_SETCURSOR, reinterpret_cast<WPARAM>(top_), overClient), TRUE);
  EXPECT_STREQ(hostwin::CursorName(hostwin::CurrentCursor()), "hand");
  EXPECT_EQ(hostMessages[top_][WM_SETCURSOR], 0) << "answered, not passed on";

  // The refresh clears the flag, so the hand lasts only as long as new hover events keep setting
  // it.
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_FALSE(hoverFlag.load());
  SendMessageA(top_, WM_SETCURSOR, reinterpret_cast<WPARAM>(top_), overClient);
  EXPECT_EQ(hostMessages[top_][WM_SETCURSOR], 1);
  EXPECT_STREQ(hostwin::CursorName(hostwin::CurrentCursor()), "arrow");
}

TEST_F(ScreenWindows, TheWheelScrollsTheOpenMenuUnderItAndNothingElse) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  menuOpen = true;
  menuRect = RECT{12, 59, 238, 200};
  // Screen pixels: the radar window lies at (10, 40) in the top level at 0, 0.
  const LPARAM overMenu = MAKELPARAM(10 + 100, 40 + 100);
  // The turns build on each other. A delta of -360 takes the menu from 3 to 6, the same three rows
  // as -120, so a fast turn is not multiplied; the last turn upward is held at 0.
  const struct {
    int delta;
    int scroll;  // menuScroll after it
  } turns[] = {{-120, 3}, {-360, 6}, {120, 3}, {240, 0}, {120, 0}};
  for (const auto& turn : turns) {
    // The delta travels in the high word as 16 bits: -120 arrives as 0xFF88 and must be read back
    // as a signed value. The result 0 says the message was handled.
    EXPECT_EQ(SendMessageA(top_, WM_MOUSEWHEEL, MAKEWPARAM(0, turn.delta), overMenu), 0);
    EXPECT_EQ(menuScroll, turn.scroll) << turn.delta;
  }
  EXPECT_EQ(hostMessages[top_][WM_MOUSEWHEEL], 0);
  EXPECT_TRUE(hostwin::TakeInvalidation(top_));

  // This turn is at (300, 250) in the radar window, past the menu's right and bottom edges. The
  // next one is over menuRect, which keeps its old values after closing, so the rectangle alone
  // cannot decide.
  SendMessageA(top_, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(10 + 300, 40 + 250));
  menuOpen = false;
  SendMessageA(top_, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), overMenu);
  EXPECT_EQ(menuScroll, 0);
  EXPECT_EQ(hostMessages[top_][WM_MOUSEWHEEL], 2) << "elsewhere, or with the menu closed, the host has it";
}

// The FTG tag functions act on the screen drawn last in the radar window
// under the cursor, else on the first screen the host made.
TEST_F(ScreenWindows, TheScreenToActOnIsTheOneUnderTheCursorElseTheFirstMade) {
  EXPECT_EQ(PickActionScreen(), nullptr);
  CVrnScreen* first = OpenScreen();
  CVrnScreen* second = OpenScreen();
  const POINT overRadar{200, 200};
  const POINT overSide{600, 100};
  // The radar window starts at y = 40, so y = 20 is over the top-level window only.
  const POINT overTopOnly{200, 20};
  hostwin::SetHostCursorPos(overRadar);
  EXPECT_EQ(PickActionScreen(), first) << "no screen has drawn in a window yet";

  // A window without a parent, covering x from 500 to 800 and y from 0 to 200, so that overSide
  // falls inside it.
  HWND side = hostwin::CreateHostWindow({"side radar", nullptr, {500, 0}, 300, 200, RGB(24, 30, 38), &HostRadarProc});
  FullRefresh(second, side);
  hostwin::SetHostCursorPos(overSide);
  EXPECT_EQ(PickActionScreen(), second);
  hostwin::SetHostCursorPos(overRadar);
  EXPECT_EQ(PickActionScreen(), first) << "no screen drew in that window: the first made";
  FullRefresh(second);
  EXPECT_EQ(PickActionScreen(), second) << "the window's screen is the one that drew in it last";
  FullRefresh(first);
  EXPECT_EQ(PickActionScreen(), first);
  hostwin::SetHostCursorPos(overTopOnly);
  // The second screen takes the radar window again, so the answer "first" can come only from the
  // fallback and not from owning a window.
  FullRefresh(second);
  EXPECT_EQ(PickActionScreen(), first) << "over no radar window: the first made";

  // Every screen repaints, also one that never drew.
  CVrnScreen* third = OpenScreen();
  const int before = host_.refreshRequests;
  RefreshAllScreens();
  EXPECT_EQ(host_.refreshRequests - before, 3);

  first->OnScreenClose();
  // The cursor is still over no radar window: this is the fallback again, and the second screen is
  // now the oldest one alive.
  EXPECT_EQ(PickActionScreen(), second);
  // This screen had drawn in both windows, so closing it must drop both entries; one left behind
  // would hand out a freed screen.
  second->OnScreenClose();
  hostwin::SetHostCursorPos(overSide);
  EXPECT_EQ(PickActionScreen(), third) << "the side window's screen is gone";
  third->OnScreenClose();
  EXPECT_EQ(PickActionScreen(), nullptr);
  // It has no parent, so destroying top_ would not take it along.
  DestroyWindow(side);
}

}  // namespace
