// The lead-on windows on a screen of the fake host: bars and lead-on lines
// of EDDF laid out in pixels of the flat projection (bar_fixture.h), runway
// 25C claimed by this controller, the controller eligible, and the windows'
// tables emptied before and after each test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "bar_fixture.h"
#include "config/settings.h"
#include "platform/sys/clock.h"
#include "scope/lead_on_commands.h"
#include "scope/lead_on_windows.h"
#include "scope/screen_commands.h"
#include "state/lead_on_asks.h"
#include "state/lead_on_display.h"
#include "state/lead_on_windows.h"

class LeadOnWindowTest : public BarDrawingTest {
 protected:
  LeadOnWindowTest() {
    ResetWindows();
    ClaimRunway("25C");
    std::lock_guard<std::mutex> lock(stateMutex);
    controllerEligible = true;
    activeAirports = {"EDDF"};
  }
  ~LeadOnWindowTest() override { ResetWindows(); }

  static void ResetWindows() {
    std::lock_guard<std::mutex> lock(stateMutex);
    miniWindowPlaces.clear();
    miniWindowOffsets.clear();
    pickWindowFailure.clear();
  }

  // A lead-on line of EDDF behind `bar` through the pixels.
  LeadOnLine PixelLine(const std::string& bar, const std::string& id, std::vector<POINT> pixels,
                       const std::string& rwy = "25C") {
    LeadOnLine line;
    line.airport = "EDDF";
    line.bar = bar;
    line.id = id;
    line.rwy = rwy;
    for (const POINT& p : pixels) line.lights.push_back(host_.At(p.x, p.y));
    return line;
  }

  static void SetMap(std::vector<StopBar> bars, std::vector<LeadOnLine> lines) {
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable = std::move(bars);
    leadOnLines = std::move(lines);
    ++changeCounter;
  }

  template <typename F>
  static auto Locked(F f) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return f();
  }

  // A left click on the command object `text` as the host hands it over.
  void Command(const std::string& text, POINT at = POINT{0, 0}) {
    screen_->OnScreenObjectClick(7003, text.c_str(), at, RECT{at.x, at.y, at.x + 1, at.y + 1},
                                 RevaDiridPlugIn::BUTTON_LEFT);
  }

  // The objects registered since the last clear, of one type.
  std::vector<ScreenFakeHost::Object> Objects(int type) const {
    std::vector<ScreenFakeHost::Object> found;
    for (const ScreenFakeHost::Object& object : host_.objects)
      if (object.type == type) found.push_back(object);
    return found;
  }
  const ScreenFakeHost::Object* FindObject(const std::string& id) const {
    for (const ScreenFakeHost::Object& object : host_.objects)
      if (object.id == id) return &object;
    return nullptr;
  }

  static void Advance(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }

  ProductLogScope log_;
};

// ICAO 0x1F bar, and longer keys.
inline std::string Key(std::initializer_list<std::string> parts) {
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : std::string(1, '\x1F')) + part;
  return key;
}
