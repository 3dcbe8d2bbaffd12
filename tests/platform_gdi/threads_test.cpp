// The registry under threads: each thread draws into its own contexts and
// makes and destroys its own windows while the others do the same.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

// Atomic because the window procedure runs on every worker thread.
std::atomic<int> destroyMessages{0};

LRESULT CountingProcedure(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_DESTROY) ++destroyMessages;
  return 0;
}

// Draws a pen line, a filled ellipse and text into a fresh context and checks
// its own pixels; false on any surprise.
bool DrawOnce(int seed) {
  // The caller's seeds run from 0 to 159, so each call gets its own red between 50 and 209. It is
  // never black, and a pixel drawn by another thread would not match.
  const COLORREF colour = RGB(seed % 200 + 50, 0, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 32, 32);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HBRUSH brush = CreateSolidBrush(colour);
  HFONT font = CreateFontA(13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const POINT line[] = {{0, 1}, {32, 1}};
  Polyline(dc, line, 2);
  Ellipse(dc, 10, 10, 20, 20);
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 0, 20, "AB", 2);
  SIZE size{};
  GetTextExtentPoint32A(dc, "AB", 2, &size);
  // The first pixel lies on the pen line at y 1, the second at the centre of the filled ellipse.
  bool ok = GetPixel(dc, 5, 1) == colour && GetPixel(dc, 15, 15) == colour && size.cy == 13;
  // Deleting a pen must fail while it is selected, and must leave it usable, since the same pen
  // has to be deleted successfully once it is deselected.
  ok = ok && !DeleteObject(pen);  // still selected
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  ok = ok && DeleteObject(pen) && DeleteObject(brush) && DeleteObject(font) && DeleteObject(bitmap);
  return ok && DeleteDC(dc);
}

bool WindowsOnce(int seed) {
  HWND top = hostwin::CreateHostWindow({"top", nullptr, {seed, 0}, 20, 20, 0, &CountingProcedure});
  HWND child = hostwin::CreateHostWindow({"child", top, {2, 2}, 8, 8, 0, &CountingProcedure});
  bool ok = top && child && GetAncestor(child, GA_ROOT) == top;
  HDC dc = GetDC(child);
  ok = ok && WindowFromDC(dc) == child;
  ReleaseDC(child, dc);
  SendMessageA(child, WM_PAINT, 0, 0);
  // Destroying the top window takes its child with it, so each call yields two WM_DESTROY
  // messages.
  ok = ok && DestroyWindow(top) && !IsWindow(child);
  return ok;
}

TEST(Threads, ManyThreadsDrawAndMakeWindowsAtOnce) {
  // The live counts are taken before any thread starts and compared after all have joined, so
  // anything left behind by a round shows up as a difference.
  const hostwin::LiveCounts before = hostwin::CountLive();
  destroyMessages = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the failure
    // counter can be a reference because the threads are joined before it goes out of scope.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        if (!DrawOnce(t * kRounds + i)) ++failures;
        if (!WindowsOnce(t * 1000 + i)) ++failures;
        // All threads change the key and cursor here, so no particular value can be expected; the
        // calls only add contention.
        hostwin::SetHostKeyDown(VK_SHIFT, i % 2 == 0);
        GetKeyState(VK_SHIFT);
        SetCursor(LoadCursorA(nullptr, i % 2 ? IDC_HAND : IDC_ARROW));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // 4 threads times 40 rounds times 2 windows makes 320 messages.
  EXPECT_EQ(destroyMessages, kThreads * kRounds * 2);
  const hostwin::LiveCounts after = hostwin::CountLive();
  EXPECT_EQ(after.contexts, before.contexts);
  EXPECT_EQ(after.pens, before.pens);
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.windows, before.windows);
  // Leaves Shift up for tests that run later in the same process.
  hostwin::SetHostKeyDown(VK_SHIFT, false);
}

}  // namespace
