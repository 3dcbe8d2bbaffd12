// Window procedures, subclassing, destruction, geometry and input state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

// What the procedures below saw, in order: "<who>:<message>".
std::vector<std::string> seen;

// The number is decimal, so WM_DESTROY is recorded as "2" and WM_PAINT as "15". Tests compare the
// whole vector, so an extra, missing or reordered message fails them.
void Note(const char* who, UINT message) {
  seen.push_back(std::string(who) + ":" + std::to_string(message));
}

// Ends the chain: it forwards nothing, and its 7 lets a caller tell a real answer from the 0 that
// failed calls give.
LRESULT HostProcedure(HWND, UINT message, WPARAM, LPARAM) {
  Note("host", message);
  return 7;
}

// A window procedure is a plain function pointer and cannot capture state, so the next procedure
// in the chain is kept in a global. It must be set from Install before a message arrives.
WNDPROC firstPrevious = nullptr;
LRESULT FirstSubclass(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  Note("first", message);
  return CallWindowProcA(firstPrevious, window, message, wp, lp);
}

WNDPROC secondPrevious = nullptr;
// Adding 1 to the inner result shows that the return value travels back out through this
// procedure, not just that the message went in.
LRESULT SecondSubclass(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  Note("second", message);
  return CallWindowProcA(secondPrevious, window, message, wp, lp) + 1;
}

// Puts the previous procedure back on WM_DESTROY before passing it on, as a
// well-behaved subclass does.
WNDPROC restoringPrevious = nullptr;
bool wasWindowDuringDestroy = false;
// Forwards through the saved pointer, not the window's slot, so the host still gets WM_DESTROY
// after the slot has been rewritten here.
LRESULT RestoringSubclass(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  Note("restoring", message);
  if (message == WM_DESTROY) {
    wasWindowDuringDestroy = IsWindow(window);
    SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(restoringPrevious));
  }
  return CallWindowProcA(restoringPrevious, window, message, wp, lp);
}

// Does not forward, so "again" is the only possible entry. The nested DestroyWindow must return
// false without sending WM_DESTROY again, or this procedure would re-enter itself.
LRESULT DestroysItselfAgain(HWND window, UINT message, WPARAM, LPARAM) {
  Note("again", message);
  if (message == WM_DESTROY) {
    EXPECT_FALSE(DestroyWindow(window));
  }
  return 0;
}

// Returns the procedure that was in the slot before; a subclass that forwards has to keep it.
WNDPROC Install(HWND window, WNDPROC procedure) {
  return reinterpret_cast<WNDPROC>(
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// The top window's client area starts at screen (100, 50). The radar window sits at (10, 40)
// inside it, so its own origin is screen (110, 90). The point and hit tests below depend on these
// numbers.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the windows are created, so the exact lists in the tests also require that
    // creation sends nothing to HostProcedure.
    seen.clear();
    top_ = hostwin::CreateHostWindow({"top", nullptr, {100, 50}, 400, 300, 0, &HostProcedure});
    radar_ = hostwin::CreateHostWindow({"radar", top_, {10, 40}, 200, 100, 0, &HostProcedure});
    ASSERT_NE(top_, nullptr);
    ASSERT_NE(radar_, nullptr);
  }
  void TearDown() override {
    // A test may already have destroyed the top window. Destroying it here takes the radar window
    // along.
    if (IsWindow(top_)) DestroyWindow(top_);
    // The active window outlives a single test, and one test starts by expecting none.
    hostwin::SetActiveHostWindow(nullptr);
  }

  HWND top_ = nullptr;
  HWND radar_ = nullptr;
};

TEST_F(Windows, SubclassesChainThroughTheirPreviousProcedures) {
  firstPrevious = Install(radar_, &FirstSubclass);
  EXPECT_EQ(firstPrevious, &HostProcedure);
  secondPrevious = Install(radar_, &SecondSubclass);
  EXPECT_EQ(secondPrevious, &FirstSubclass);
  EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&SecondSubclass));

  // The second subclass calls the first, which calls the host. The host's 7 comes back unchanged
  // through the first, and the second makes it 8.
  EXPECT_EQ(SendMessageA(radar_, WM_PAINT, 0, 0), 8);
  const std::vector<std::string> expected = {"second:15", "first:15", "host:15"};
  EXPECT_EQ(seen, expected);
}

TEST_F(Windows, SetWindowLongChangesNothingOnFailure) {
  EXPECT_EQ(SetWindowLongA(radar_, -21, 5), 0) << "only the procedure slot exists";
  EXPECT_EQ(SetWindowLongA(radar_, GWL_WNDPROC, 0), 0) << "a window always has a procedure";
  // Both refused calls must leave the original procedure in the slot.
  EXPECT_EQ(GetWindowLongA(radar_, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&HostProcedure));
  EXPECT_EQ(CallWindowProcA(nullptr, radar_, WM_PAINT, 0, 0), 0);
}

TEST_F(Windows, DestroySendsDestroyThroughTheCurrentProcedureThenInvalidates) {
  restoringPrevious = Install(radar_, &RestoringSubclass);
  wasWindowDuringDestroy = false;
  EXPECT_TRUE(DestroyWindow(radar_));
  // The subclass removed itself while handling the message, yet the host sees it exactly once: the
  // slot change does not cause a second delivery.
  const std::vector<std::string> expected = {"restoring:2", "host:2"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(wasWindowDuringDestroy);

  EXPECT_FALSE(IsWindow(radar_));
  EXPECT_FALSE(DestroyWindow(radar_));
  // With a dead handle, setting a procedure reports 0 and a sent message reaches no procedure.
  EXPECT_EQ(SetWindowLongA(radar_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FirstSubclass)), 0);
  seen.clear();
  EXPECT_EQ(SendMessageA(radar_, WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(GetDC(radar_), nullptr);
  EXPECT_TRUE(IsWindow(top_));

  // Created right after the radar window died, when a reused handle would be most likely to show.
  HWND next = hostwin::CreateHostWindow({"next", top_, {0, 0}, 10, 10});
  EXPECT_NE(next, radar_) << "a dead handle never comes back";
}

TEST_F(Windows, DestroyingAParentDestroysItsChildrenAfterIt) {
  HWND grandchild = hostwin::CreateHostWindow({"grand", radar_, {1, 1}, 5, 5, 0, &HostProcedure});
  EXPECT_TRUE(DestroyWindow(top_));
  // One WM_DESTROY for each of the three windows, the grandchild included.
  const std::vector<std::string> expected = {"host:2", "host:2", "host:2"};
  EXPECT_EQ(seen, expected);
  for (HWND w : {top_, radar_, grandchild}) EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(hostwin::CreateHostWindow({"orphan", radar_, {0, 0}, 5, 5}), nullptr);
}

TEST_F(Windows, DestroyFromInsideItsOwnDestroyIsRefused) {
  // The previous procedure is dropped because this one never forwards.
  Install(radar_, &DestroysItselfAgain);
  EXPECT_TRUE(DestroyWindow(radar_));
  const std::vector<std::string> expected = {"again:2"};
  EXPECT_EQ(seen, expected);
}

TEST_F(Windows, AncestorsLeadToTheTopLevelWindow) {
  HWND grandchild = hostwin::CreateHostWindow({"grand", radar_, {1, 1}, 5, 5});
  EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), top_);
  EXPECT_EQ(GetAncestor(radar_, GA_ROOT), top_);
  EXPECT_EQ(GetAncestor(top_, GA_ROOT), top_);
  EXPECT_EQ(GetAncestor(grandchild, GA_PARENT), radar_);
  // A top-level window is its own root but has no parent.
  EXPECT_EQ(GetAncestor(top_, GA_PARENT), nullptr);
  EXPECT_EQ(GetAncestor(radar_, 9), nullptr);
  DestroyWindow(grandchild);
  EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), nullptr);
}

TEST_F(Windows, ActiveWindowIsWhatTheHostSetWhileItLives) {
  EXPECT_EQ(GetActiveWindow(), nullptr);
  hostwin::SetActiveHostWindow(top_);
  EXPECT_EQ(GetActiveWindow(), top_);
  DestroyWindow(top_);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Windows, WindowContextsNameTheirWindowAndDrawOnIt) {
  HDC dc = GetDC(radar_);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), radar_);
  HDC memory = CreateCompatibleDC(dc);
  EXPECT_EQ(WindowFromDC(memory), nullptr);
  EXPECT_FALSE(DeleteDC(dc)) << "window contexts go back with ReleaseDC";
  // The refused DeleteDC must leave the context usable, still reporting the radar window's width.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);

  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom are exclusive: this fills x 5 to 6 and y 6 to 7, so the pixel at (7, 6) stays
  // black.
  const RECT r{5, 6, 7, 8};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  hostwin::Image image;
  ASSERT_TRUE(hostwin::ReadWindowImage(radar_, &image));
  EXPECT_EQ(image.Colour(5, 6), RGB(255, 0, 0));
  EXPECT_EQ(image.Colour(7, 6), RGB(0, 0, 0));
  // RGB keeps red in the lowest byte, while Argb puts alpha on top and red below it, so the same
  // pixel reads 0xFFFF0000.
  EXPECT_EQ(image.Argb(5, 6), 0xFFFF0000u);

  // A release naming the wrong window fails and leaves the context held, so the right window can
  // still release it, once.
  EXPECT_EQ(ReleaseDC(top_, dc), 0) << "not that window's context";
  EXPECT_EQ(ReleaseDC(radar_, dc), 1);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
  EXPECT_EQ(ReleaseDC(radar_, dc), 0);
  DeleteDC(memory);

  // A context still held when its window dies no longer names any window.
  HDC orphan = GetDC(radar_);
  DestroyWindow(radar_);
  EXPECT_EQ(WindowFromDC(orphan), nullptr);
  ReleaseDC(radar_, orphan);
}

TEST_F(Windows, ResizedWindowKeepsItsHeldContextsDrawing) {
  // Taken before the resize, so the checks below show that a held context follows the window to
  // its new size.
  HDC dc = GetDC(radar_);
  ASSERT_TRUE(hostwin::ResizeHostWindow(radar_, 300, 120));
  RECT client;
  ASSERT_TRUE(GetClientRect(radar_, &client));
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 300);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  // Lies wholly beyond the old 200 by 100 area, so the fill shows only if the context draws on the
  // enlarged surface.
  const RECT r{250, 110, 260, 115};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  hostwin::Image image;
  hostwin::ReadWindowImage(radar_, &image);
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.Colour(255, 112), RGB(0, 255, 0));
  ReleaseDC(radar_, dc);
  EXPECT_FALSE(hostwin::ResizeHostWindow(radar_, 0, 10));
}

TEST_F(Windows, ScreenAndClientPointsConvertThroughEveryParent) {
  POINT p{110, 90};  // the radar window's client origin on the screen
  EXPECT_TRUE(ScreenToClient(radar_, &p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // Points outside the client area convert too: x is 100 + 10 - 3 = 107 and y is 50 + 40 + 7 = 97.
  POINT q{-3, 7};
  EXPECT_TRUE(ClientToScreen(radar_, &q));
  EXPECT_EQ(q.x, 107);
  EXPECT_EQ(q.y, 97);
  EXPECT_TRUE(ScreenToClient(radar_, &q));
  EXPECT_EQ(q.x, -3);
  EXPECT_FALSE(ScreenToClient(radar_, nullptr));

  // Moving the parent moves the child's screen origin, now (10, 40), so nothing may be cached from
  // before the move.
  hostwin::MoveHostWindow(top_, {0, 0});
  POINT r{10, 40};
  ScreenToClient(radar_, &r);
  EXPECT_EQ(r.x, 0);
}

TEST_F(Windows, WindowFromPointFindsTheInnermostTopmostWindow) {
  EXPECT_EQ(WindowFromPoint({115, 95}), radar_);
  EXPECT_EQ(WindowFromPoint({105, 55}), top_);
  EXPECT_EQ(WindowFromPoint({99, 55}), nullptr);
  // The top window spans x 100 to 499 and y 50 to 349, so this point is just past its corner.
  EXPECT_EQ(WindowFromPoint({500, 350}), nullptr) << "right and bottom edges are outside";
  // A later sibling that overlaps the radar window, covering screen x 115 to 134 and y 95 to 114.
  // Inside the overlap the newer window wins; (112, 92) is in the radar window alone.
  HWND above = hostwin::CreateHostWindow({"above", top_, {15, 45}, 20, 20});
  EXPECT_EQ(WindowFromPoint({120, 100}), above);
  EXPECT_EQ(WindowFromPoint({112, 92}), radar_);
}

TEST_F(Windows, InvalidationIsRecordedForTheHost) {
  EXPECT_FALSE(hostwin::TakeInvalidation(radar_));
  EXPECT_TRUE(InvalidateRect(radar_, nullptr, FALSE));
  EXPECT_TRUE(hostwin::TakeInvalidation(radar_));
  // Taking an invalidation also clears it, and the record is kept per window.
  EXPECT_FALSE(hostwin::TakeInvalidation(radar_));
  EXPECT_FALSE(hostwin::TakeInvalidation(top_));
}

TEST(PtInRect, LeftAndTopInsideRightAndBottomOutside) {
  const RECT r{10, 20, 30, 40};
  struct Case {
    POINT p;
    BOOL inside;
  };
  const Case cases[] = {{{10, 20}, TRUE},  {{29, 39}, TRUE}, {{30, 20}, FALSE},
                        {{10, 40}, FALSE}, {{9, 25}, FALSE}, {{15, 19}, FALSE}};
  for (const Case& c : cases) {
    EXPECT_EQ(PtInRect(&r, c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(PtInRect(nullptr, {0, 0}));
}

TEST(MessageParameters, PackAndUnpackSignedHalves) {
  struct Case {
    int x, y;
  };
  const Case cases[] = {{0, 0}, {-5, 300}, {32767, -32768}, {-1, -1}, {1279, 799}};
  for (const Case& c : cases) {
    // Each coordinate is cut to 16 bits and must be sign-extended when read back: -5 is stored as
    // 0xFFFB, which would otherwise read as 65531.
    const LPARAM lp = MAKELPARAM(c.x, c.y);
    EXPECT_EQ(GET_X_LPARAM(lp), c.x);
    EXPECT_EQ(GET_Y_LPARAM(lp), c.y);
  }
  // The wheel distance is the signed high word and the key flags are the low word, so a negative
  // distance must not disturb the flags.
  const WPARAM wheel = MAKEWPARAM(MK_SHIFT | MK_CONTROL, -WHEEL_DELTA);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel), -120);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel), MK_SHIFT | MK_CONTROL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, 240)), 240);
}

TEST(Input, KeyStateHasTheHighBitWhileTheHostHoldsTheKey) {
  for (int key : {VK_SHIFT, VK_CONTROL}) {
    EXPECT_GE(GetKeyState(key), 0);
    hostwin::SetHostKeyDown(key, true);
    // GetKeyState returns a signed 16-bit value, so a set high bit makes it negative; callers may
    // test the sign or mask with 0x8000.
    EXPECT_LT(GetKeyState(key), 0);
    EXPECT_TRUE(GetKeyState(key) & 0x8000);
    // Key state is shared between tests, so each key is released again.
    hostwin::SetHostKeyDown(key, false);
    EXPECT_EQ(GetKeyState(key), 0);
  }
  // Codes outside the key range read as not pressed.
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(1000), 0);
}

TEST(Input, CursorPositionIsWhereTheHostPutIt) {
  hostwin::SetHostCursorPos({321, -4});
  POINT p{};
  EXPECT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 321);
  EXPECT_EQ(p.y, -4);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST(Input, CursorChangesReachTheHostsHook) {
  std::vector<std::string> changes;
  // The hook holds a reference to the local vector, so it has to be removed before the test
  // returns.
  hostwin::SetCursorHook([&](HCURSOR c) { changes.push_back(hostwin::CursorName(c)); });
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(hand, arrow);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_HAND), hand);
  // The same identifier that worked with a null instance is refused with any other value given
  // here.
  EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(1), IDC_HAND), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{12345})), nullptr);

  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(hostwin::CurrentCursor(), hand);
  // The address of a local stands for a handle that was never loaded. The call is refused, the
  // hand stays current and the hook is not called.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(&changes)), nullptr) << "no such cursor";
  EXPECT_EQ(hostwin::CurrentCursor(), hand);

  HWND window = hostwin::CreateHostWindow({"w", nullptr, {0, 0}, 10, 10});
  // This window was created without a procedure, so the default handling answers: over the client
  // area it sets the arrow and returns TRUE. That is the third recorded change.
  EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  DestroyWindow(window);
  hostwin::SetCursorHook(nullptr);
  const std::vector<std::string> expected = {"arrow", "hand", "arrow"};
  EXPECT_EQ(changes, expected);
}

}  // namespace
