// Stop bars drawn into a memory context of a screen on the fake host, with a
// flat projection of 100000 pixels per degree (about 1.1 m per pixel) and
// the drawing record on, so a test sees both the calls and the pixels.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/palette.h"
#include "platform/gdi/recording.h"
#include "scope/bar_shapes.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "scope/stop_bars.h"
#include "screen_fixture.h"
#include "state/keys.h"

class BarDrawingTest : public ScreenTest {
 protected:
  BarDrawingTest() {
    host_.scale = 1e5;
    screen_ = OpenScreen();
    EnsureScreenFonts(*screen_);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, 400, 300);
    oldBitmap_ = SelectObject(dc_, bitmap_);
  }
  ~BarDrawingTest() override {
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  // A bar of EDDF through the pixels, on the runways given.
  StopBar PixelBar(const std::string& id, std::vector<POINT> pixels, std::vector<std::string> runways = {"25C"}) {
    StopBar bar;
    bar.airport = "EDDF";
    bar.id = id;
    bar.name = id;
    for (const POINT& p : pixels) bar.nodes.push_back(host_.At(p.x, p.y));
    bar.runways = std::move(runways);
    return bar;
  }

  // Replaces the bar table (the change counter moves, so the screen copies it).
  static void SetBars(std::vector<StopBar> bars) {
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable = std::move(bars);
    ++changeCounter;
  }
  static void ClaimRunway(const std::string& runway, const std::string& holder = "EDDF_TWR") {
    std::lock_guard<std::mutex> lock(stateMutex);
    barClaims[MakeCompositeKey("EDDF", runway)] = holder == "EDDF_TWR";
    barClaimOwners[MakeCompositeKey("EDDF", runway)] = holder;
  }

  // Gives the palette's shared entry of `kind` a colour, as a settings apply
  // does (a new palette generation).
  static void SetPaletteCommonColour(int kind, COLORREF colour) {
    std::lock_guard<std::mutex> lock(stateMutex);
    PaletteEntry& entry = lightPalette.commonEntries[kind - kFirstCommonKind];
    entry.hasColour = true;
    entry.red = GetRValue(colour);
    entry.green = GetGValue(colour);
    entry.blue = GetBValue(colour);
    ++paletteGeneration;
  }

  // One DrawStopBars into the memory context as the before-tags refresh calls
  // it; the calls it made.
  std::vector<gdirecord::Call> Draw(std::int32_t minZoomNm = 0) {
    std::unordered_map<std::string, bool> claims;
    std::unordered_map<std::string, std::string> owners;
    std::unordered_set<std::string> manualOn;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      RefreshScreenCopies(*screen_);
      RefreshScreenStyle(*screen_);
      claims = barClaims;
      owners = barClaimOwners;
      manualOn = manualOnBars;
    }
    host_.objects.clear();
    gdirecord::Start(dc_);
    DrawStopBars(*screen_, dc_, claims, owners, manualOn, minZoomNm);
    return gdirecord::Stop(dc_);
  }

  // The registered stop-bar objects of the last Draw.
  std::vector<ScreenFakeHost::Object> BarObjects() const {
    std::vector<ScreenFakeHost::Object> bars;
    for (const auto& object : host_.objects)
      if (object.type == 7001) bars.push_back(object);
    return bars;
  }

  COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }

  // The shape of one bar in the style setting `style`, recorded.
  std::vector<gdirecord::Call> Shape(const BarLook& look, int style) {
    barStyle = style;  // the palette lookups follow the setting
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      RefreshScreenStyle(*screen_);
    }
    gdirecord::Start(dc_);
    DrawBarShape(*screen_, dc_, look, style);
    return gdirecord::Stop(dc_);
  }

  CVrnScreen* screen_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

// A lit 100 px bar from (100, 150) to (200, 150) facing up, as the rules
// hand it to a shape.
inline BarLook HorizontalBarLook(bool mine) {
  BarLook look;
  look.pixels = {{100, 150}, {200, 150}};
  look.box = RECT{100, 150, 200, 150};
  look.face = PixelVector{0.0, -1.0};
  look.along = PixelVector{1.0, 0.0};
  look.mine = mine;
  look.lit = true;
  look.glowGate = true;
  look.heldShown = mine;
  look.state = kKindOn;
  look.colour = RGB(235, 40, 40);
  return look;
}

// The calls of one shape.
inline std::vector<gdirecord::Call> CallsOf(const std::vector<gdirecord::Call>& calls, gdirecord::Shape shape) {
  std::vector<gdirecord::Call> found;
  for (const gdirecord::Call& call : calls)
    if (call.shape == shape) found.push_back(call);
  return found;
}

inline bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// PS_GEOMETRIC | PS_SOLID with round ends and joins: the bar strokes' pen.
inline constexpr int kRoundStroke = PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND;
