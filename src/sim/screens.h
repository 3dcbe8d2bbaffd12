// Radar screens and the script steps that act on them (clicks, drags, hovers,
// wheel turns, screen lifecycle, snapshots), as a scenario describes them.
// They are read and checked here; screen_driver.h plays them.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

struct ScreenSpec {
  std::string name;  // also a file name: letters, digits, "-", "_" and "."
  int width = 0;
  int height = 0;
  int offsetX = 0;   // the radar window's place in the top-level window; a
  int offsetY = 40;  // strip above it stands for the host's toolbars
  bool hasCentre = false;  // else the first airport's reference point
  double centreLat = 0;
  double centreLon = 0;
  double metresPerPixel = 2.5;
  double rotationDeg = 0;
};

enum class MouseButton { kLeft, kRight };

struct ClickStep {
  std::string screen;
  int type = 0;
  std::string id;
  MouseButton button = MouseButton::kLeft;
  bool shift = false;
  bool ctrl = false;
  bool unregistered = false;  // click even when no refresh registered the object
  // Seconds to wait, timer calls and refreshes going on, for a refresh to
  // register the object; later steps wait with this one. 0: at once.
  double within = 0.0;
};
struct ClickAtStep {
  std::string screen;
  int x = 0, y = 0;
  MouseButton button = MouseButton::kLeft;
  bool shift = false;
  bool ctrl = false;
};
struct DragStep {
  std::string screen;
  int type = 0;
  std::string id;
  int toX = 0, toY = 0;
  int steps = 5;
};
struct HoverStep {
  std::string screen;
  int x = 0, y = 0;
};
struct WheelStep {
  std::string screen;
  int x = 0, y = 0;
  int delta = 0;
};
struct OpenScreenStep {
  ScreenSpec screen;
};
struct CloseScreenStep {
  std::string screen;
};
struct ResizeScreenStep {
  std::string screen;
  int width = 0, height = 0;
};
struct SnapshotStep {
  std::string name;
};

using ScreenAction = std::variant<ClickStep, ClickAtStep, DragStep, HoverStep, WheelStep,
                                  OpenScreenStep, CloseScreenStep, ResizeScreenStep, SnapshotStep>;

// Reads one entry of "screens" (or the value of an "openScreen" step). Throws
// InputError.
ScreenSpec ReadScreenSpec(const nlohmann::json& value, const std::string& path);

// True for the script step keys that act on screens.
bool IsScreenStepKey(std::string_view key);

// Reads the value of the screen step `key` at `path`. Throws InputError.
ScreenAction ReadScreenStep(std::string_view key, const nlohmann::json& value,
                            const std::string& path);
