// Object lifetimes: selection, deletion and stale handles.
#include <gtest/gtest.h>

#include <functional>

#include "canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

// Checks who holds a GDI object and when its handle dies: selection, deletion, stock objects,
// refused creation and live counts. A table of factories runs the same selection and deletion
// rules over pens, brushes, fonts and bitmaps. The order the tests rely on is create, select, put
// the previous object back, then delete, because deletion is refused while a context still holds
// the object. Leaks are found by comparing live counts before and after, and stale handles must
// fail in every call tried with them.
struct ObjectCase {
  const char* name;
  std::function<HGDIOBJ(HDC)> make;
};

// Returns factories instead of finished handles, because a test needs fresh objects and sometimes
// two of a kind. The context is passed in for CreateCompatibleBitmap, which refuses a null one;
// the other kinds ignore it.
std::vector<ObjectCase> SelectableObjects() {
  return {
      {"pen", [](HDC) { return HGDIOBJ(CreatePen(PS_SOLID, 1, RGB(1, 2, 3))); }},
      {"geometric pen",
       [](HDC) {
         const LOGBRUSH brush{BS_SOLID, RGB(1, 2, 3), 0};
         return HGDIOBJ(
             ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, &brush, 0, nullptr));
       }},
      {"brush", [](HDC) { return HGDIOBJ(CreateSolidBrush(RGB(1, 2, 3))); }},
      {"font", [](HDC) { return HGDIOBJ(Tahoma(13, FW_BOLD)); }},
      {"bitmap", [](HDC dc) { return HGDIOBJ(CreateCompatibleBitmap(dc, 8, 8)); }},
  };
}

TEST(SelectObject, ReturnsTheObjectItReplaces) {
  for (const ObjectCase& c : SelectableObjects()) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ first = c.make(dc);
    HGDIOBJ second = c.make(dc);
    ASSERT_NE(first, nullptr);
    HGDIOBJ original = SelectObject(dc, first);
    EXPECT_NE(original, nullptr);  // the context's default
    // Both objects are of one kind and so compete for one slot, which is why the first comes back
    // here. Putting the original back then releases the second, and both can be deleted.
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_EQ(SelectObject(dc, original), second);
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST(DeleteObject, RefusesAnObjectStillSelected) {
  for (const ObjectCase& c : SelectableObjects()) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ object = c.make(dc);
    HGDIOBJ original = SelectObject(dc, object);
    EXPECT_FALSE(DeleteObject(object));
    SelectObject(dc, original);
    EXPECT_TRUE(DeleteObject(object));
    // The first successful deletion ends the handle, so a second one must report failure instead
    // of freeing anything twice.
    EXPECT_FALSE(DeleteObject(object)) << "a freed handle stays dead";
    EXPECT_EQ(SelectObject(dc, object), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST(DeleteObject, SelectedPenFailsAndTheContextKeepsDrawingWithIt) {
  Canvas canvas(8, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  EXPECT_FALSE(DeleteObject(pen));
  const POINT line[] = {{0, 1}, {8, 1}};
  Polyline(canvas.dc(), line, 2);
  // The refused deletion must leave the pen fully usable, not merely keep its handle valid, so the
  // line has to come out red.
  EXPECT_EQ(canvas.At(3, 1), RGB(255, 0, 0));
  SelectObject(canvas.dc(), old);
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(DeleteObject, DeletingTheContextFreesItsSelections) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  SelectObject(dc, pen);
  SelectObject(dc, bitmap);
  // The context goes while the pen and the bitmap are still selected. That ends the selections but
  // not the objects, so both deletions below succeed, while a second DeleteDC fails.
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(bitmap));
}

// The cached radar image: a bitmap of a new size replaces the old one in a
// memory context that lives on. The old one can go only once it is out.
TEST(DeleteObject, ReplacingTheBitmapOfAMemoryContextLeaksNothing) {
  const hostwin::LiveCounts before = hostwin::CountLive();
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP first = CreateCompatibleBitmap(memory, 40, 30);
  HGDIOBJ original = SelectObject(memory, first);
  EXPECT_FALSE(DeleteObject(first));

  EXPECT_EQ(SelectObject(memory, original), first);
  EXPECT_TRUE(DeleteObject(first));
  HBITMAP second = CreateCompatibleBitmap(memory, 60, 30);
  // The original bitmap is back in its slot after the swap above, so it is the one returned here.
  // Had the first bitmap stayed selected, its deletion would have failed and the count at the end
  // would be one too high.
  EXPECT_EQ(SelectObject(memory, second), original);
  // A memory context takes its size from the selected bitmap, so the width follows the new
  // 60-pixel image.
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 60);

  SelectObject(memory, original);
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_TRUE(DeleteDC(memory));
  const hostwin::LiveCounts after = hostwin::CountLive();
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.contexts, before.contexts);
}

TEST(SelectObject, ABitmapGoesIntoOneMemoryContextOnly) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 4, 4);
  HGDIOBJ original = SelectObject(a, bitmap);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_EQ(GetDeviceCaps(b, HORZRES), 1);  // b kept its default bitmap

  HWND window = hostwin::CreateHostWindow({"w", nullptr, {0, 0}, 10, 10});
  HDC windowDc = GetDC(window);
  // The bitmap leaves the first context before the window context is tried, so the refusal below
  // can come only from the kind of context and not from the bitmap being in use.
  SelectObject(a, original);
  EXPECT_EQ(SelectObject(windowDc, bitmap), nullptr) << "a window context has no bitmap slot";
  ReleaseDC(window, windowDc);
  DestroyWindow(window);
  DeleteObject(bitmap);
  DeleteDC(a);
  DeleteDC(b);
}

TEST(StockObjects, AreSharedAndNeverFreed) {
  HGDIOBJ nullBrush = GetStockObject(NULL_BRUSH);
  ASSERT_NE(nullBrush, nullptr);
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), nullBrush);
  // Deleting a stock object reports success but changes nothing, so the same handle is returned
  // again afterwards.
  EXPECT_TRUE(DeleteObject(nullBrush));
  EXPECT_EQ(GetStockObject(NULL_BRUSH), nullBrush);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(SelectObject(dc, nullBrush), nullptr);
  EXPECT_NE(SelectObject(dc, GetStockObject(NULL_PEN)), nullptr);
  DeleteDC(dc);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  // The stock numbering has a hole at 9, so a plain range check on the index would not be enough.
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(1000), nullptr);
}

TEST(Creation, RefusesWhatThePlatformRefuses) {
  const LOGBRUSH solid{BS_SOLID, RGB(1, 2, 3), 0};
  const LOGBRUSH hatched{2, RGB(1, 2, 3), 0};
  const DWORD table[] = {4, 2};
  EXPECT_EQ(CreatePen(42, 1, 0), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, nullptr, 0, nullptr), nullptr);
  // A cosmetic pen is one pixel wide by definition, so width 2 is refused. The geometric pens
  // below fail on their dash table or on a brush that is not solid.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &solid, 2, table), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2, &solid, 2, table), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2, &hatched, 0, nullptr), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 10), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 10, -1), nullptr);
  // The product is ten billion pixels, more than a 32-bit int can hold, so the size must be
  // refused before it is multiplied in that type.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 100000), nullptr);
  DeleteDC(dc);
}

TEST(StaleHandles, FailEverywhereAndAreNeverHandedOutAgain) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(dc));
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  ASSERT_TRUE(DeleteObject(pen));
  // Many rounds of creating and deleting give a reused handle value the chance to show up. If one
  // came back, a caller still keeping the old handle would reach somebody else's object.
  for (int i = 0; i < 100; ++i) {
    HPEN fresh = CreatePen(PS_SOLID, 1, 0);
    HDC freshDc = CreateCompatibleDC(nullptr);
    EXPECT_NE(fresh, pen);
    EXPECT_NE(freshDc, dc);
    DeleteObject(fresh);
    DeleteDC(freshDc);
  }
  const RECT r{0, 0, 1, 1};
  SIZE size;
  // The failure value differs by function: null, false, 0, CLR_INVALID or RGN_ERROR. A caller has
  // to test for the right one.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_FALSE(MoveToEx(dc, 1, 1, nullptr));
  EXPECT_FALSE(LineTo(dc, 2, 2));
  EXPECT_FALSE(Ellipse(dc, 0, 0, 4, 4));
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  EXPECT_FALSE(TextOutA(dc, 0, 0, "x", 1));
  EXPECT_FALSE(GetTextExtentPoint32A(dc, "x", 1, &size));
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  EXPECT_EQ(SelectClipRgn(dc, nullptr), RGN_ERROR);
  // A null handle is accepted here, as the tests do throughout, but a dead one is an error and is
  // not treated as null.
  EXPECT_EQ(CreateCompatibleDC(dc), nullptr);
  HDC live = CreateCompatibleDC(nullptr);
  HPEN livePen = CreatePen(PS_SOLID, 1, 0);
  // The casts get past the compiler's handle types, so the layer itself must notice that the
  // handle is dead or, in the next call, names a live pen instead of a brush.
  EXPECT_EQ(FillRect(live, &r, reinterpret_cast<HBRUSH>(pen)), 0);
  EXPECT_EQ(FillRect(live, &r, reinterpret_cast<HBRUSH>(livePen)), 0) << "a pen is no brush";
  DeleteObject(livePen);
  DeleteDC(live);
}

TEST(Counts, CreatedObjectsAreCountedUntilDeleted) {
  const hostwin::LiveCounts before = hostwin::CountLive();
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HBRUSH brush = CreateSolidBrush(0);
  HFONT font = Tahoma(-12, FW_NORMAL);
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  const hostwin::LiveCounts during = hostwin::CountLive();
  EXPECT_EQ(during.pens, before.pens + 1);
  EXPECT_EQ(during.brushes, before.brushes + 1);
  EXPECT_EQ(during.fonts, before.fonts + 1);
  EXPECT_EQ(during.regions, before.regions + 1);
  // One function frees all four kinds, so it has to find the kind from the handle itself.
  for (HGDIOBJ object : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(font), HGDIOBJ(region)}) {
    EXPECT_TRUE(DeleteObject(object));
  }
  const hostwin::LiveCounts after = hostwin::CountLive();
  EXPECT_EQ(after.pens, before.pens);
  EXPECT_EQ(after.fonts, before.fonts);
}

}  // namespace
