/*
 * Turns the JSON for radar screens and for the steps that act on them into checked structs.
 * ReadScreenStep picks the struct by the step's key and returns it as a ScreenAction; its
 * "openScreen" case goes through ReadScreenSpec, so a screen opened by a step obeys the same
 * limits as one described up front. Bad input ends in FailAt with the JSON path of the member at
 * fault. Nothing is kept between calls.
 */
#include "sim/screens.h"

#include "sim/json_reader.h"

using nlohmann::json;

namespace {

// A missing "button" counts as left. The comparison is exact, so "Left" fails at the button's own
// path.
MouseButton ReadButton(const JsonObject& object) {
  const std::string button = object.TextOr("button", "left");
  if (button == "left") return MouseButton::kLeft;
  if (button == "right") return MouseButton::kRight;
  FailAt(object.PathOf("button"), "expected \"left\" or \"right\", found \"" + button + "\"");
}

// Window sides and offsets, so a top-level window holding them stays within
// what the window layer makes.
constexpr int kMaxScreenSide = 8192;

// Both ends of the range are allowed: 1 and 8192 pass, 0 and 8193 fail.
int ScreenSide(const JsonObject& object, std::string_view key, std::string_view what) {
  const int value = ReadInteger(object.Required(key, what), object.PathOf(key));
  if (value < 1 || value > kMaxScreenSide)
    FailAt(object.PathOf(key), "must be within 1.." + std::to_string(kMaxScreenSide));
  return value;
}

// Both members are required. The point is not compared with the screen's size, since a step holds
// only the screen's name.
void ReadPoint(const JsonObject& object, int* x, int* y) {
  *x = ReadInteger(object.Required("x", "a pixel column"), object.PathOf("x"));
  *y = ReadInteger(object.Required("y", "a pixel row"), object.PathOf("y"));
}

std::string ScreenName(const JsonObject& object) {
  return object.Text("screen", "the name of a screen");
}

// Screen and snapshot names become file names under DIR/screens/.
std::string FileSafeName(const std::string& name, const std::string& path) {
  // "." and ".." consist of allowed characters, so they have to be ruled out by name. Path
  // separators and spaces are outside the set, so a name cannot reach into another folder.
  const bool safe = !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
                    name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789-_.") == std::string::npos;
  if (!safe)
    FailAt(path, "\"" + name + "\" is not a usable name: 1 to 64 letters, digits, \"-\", \"_\" or \".\"");
  return name;
}

// "final" would pass as a file name, so it needs its own test to keep a snapshot from taking the
// name of the closing picture.
std::string SnapshotName(const json& value, const std::string& path) {
  const std::string name = FileSafeName(ReadText(value, path), path);
  if (name == "final") FailAt(path, "\"final\" is the picture the run leaves at its end; choose another name");
  return name;
}

}  // namespace

// Only the name and the two sides are required; each other member keeps its default from
// ScreenSpec unless the JSON gives it.
ScreenSpec ReadScreenSpec(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"name", "width", "height", "offset", "centre", "metresPerPixel", "rotation"});
  ScreenSpec spec;
  spec.name = FileSafeName(object.Text("name", "the screen's name"), object.PathOf("name"));
  spec.width = ScreenSide(object, "width", "the screen's width in pixels");
  spec.height = ScreenSide(object, "height", "the screen's height in pixels");
  // An offset gives both numbers or is left out, in which case 0, 40 stays.
  if (object.Has("offset")) {
    const json& offset = object.value().at("offset");
    if (!offset.is_array() || offset.size() != 2) FailAt(object.PathOf("offset"), "[x, y]", offset);
    spec.offsetX = ReadInteger(offset[0], ElementPath(object.PathOf("offset"), 0));
    spec.offsetY = ReadInteger(offset[1], ElementPath(object.PathOf("offset"), 1));
    // With the sides limited as well, offset plus side comes to at most 8192 + 8192 = 16384
    // pixels.
    if (spec.offsetX < 0 || spec.offsetY < 0 || spec.offsetX > kMaxScreenSide || spec.offsetY > kMaxScreenSide)
      FailAt(object.PathOf("offset"), "each must be within 0.." + std::to_string(kMaxScreenSide));
  }
  if (object.Has("centre")) {
    ReadLatLon(object.value().at("centre"), object.PathOf("centre"), &spec.centreLat, &spec.centreLon);
    // Latitude 0, longitude 0 is a real place, so this flag, not the numbers, tells whether a
    // centre was given.
    spec.hasCentre = true;
  }
  spec.metresPerPixel = object.NumberOr("metresPerPixel", spec.metresPerPixel);
  // Written as a negation so that NaN fails too: any ordered comparison with NaN is false.
  if (!(spec.metresPerPixel > 0)) FailAt(object.PathOf("metresPerPixel"), "must be above 0");
  spec.rotationDeg = object.NumberOr("rotation", 0);
  if (!(spec.rotationDeg >= -360 && spec.rotationDeg <= 360))
    FailAt(object.PathOf("rotation"), "must be within -360..360 degrees");
  return spec;
}

// Keep this list in step with ReadScreenStep: a key added here without a branch there would be
// read as "resizeScreen".
bool IsScreenStepKey(std::string_view key) {
  for (std::string_view k : {"click", "clickAt", "drag", "hover", "wheel", "openScreen",
                             "closeScreen", "resizeScreen", "snapshot"})
    if (k == key) return true;
  return false;
}

ScreenAction ReadScreenStep(std::string_view key, const json& value, const std::string& path) {
  // These three come before the JsonObject below because "closeScreen" and "snapshot" take a bare
  // string, and ReadScreenSpec wraps the value itself.
  if (key == "closeScreen") return CloseScreenStep{ReadText(value, path)};
  if (key == "snapshot") return SnapshotStep{SnapshotName(value, path)};
  if (key == "openScreen") return OpenScreenStep{ReadScreenSpec(value, path)};

  JsonObject object(value, path);
  if (key == "click") {
    object.AllowOnly({"screen", "type", "id", "button", "shift", "ctrl", "unregistered", "within"});
    ClickStep step;
    step.screen = ScreenName(object);
    // Whether an object with this type and id exists cannot be told here, as objects are
    // registered by refreshes during the run.
    step.type = ReadInteger(object.Required("type", "the screen object's type"), object.PathOf("type"));
    step.id = object.Text("id", "the screen object's id");
    step.button = ReadButton(object);
    step.shift = object.BoolOr("shift", false);
    step.ctrl = object.BoolOr("ctrl", false);
    step.unregistered = object.BoolOr("unregistered", false);
    step.within = object.NumberOr("within", 0.0);
    if (!(step.within >= 0.0 && step.within <= 600.0)) FailAt(object.PathOf("within"), "must be within 0..600 seconds");
    return step;
  }
  if (key == "clickAt") {
    object.AllowOnly({"screen", "x", "y", "button", "shift", "ctrl"});
    ClickAtStep step;
    step.screen = ScreenName(object);
    ReadPoint(object, &step.x, &step.y);
    step.button = ReadButton(object);
    step.shift = object.BoolOr("shift", false);
    step.ctrl = object.BoolOr("ctrl", false);
    return step;
  }
  if (key == "drag") {
    object.AllowOnly({"screen", "type", "id", "to", "steps"});
    DragStep step;
    step.screen = ScreenName(object);
    step.type = ReadInteger(object.Required("type", "the screen object's type"), object.PathOf("type"));
    step.id = object.Text("id", "the screen object's id");
    // The drop point is a two-element array, unlike the "x" and "y" members ReadPoint takes.
    const json& to = object.Required("to", "the drop point [x, y]");
    if (!to.is_array() || to.size() != 2) FailAt(object.PathOf("to"), "[x, y]", to);
    step.toX = ReadInteger(to[0], ElementPath(object.PathOf("to"), 0));
    step.toY = ReadInteger(to[1], ElementPath(object.PathOf("to"), 1));
    // The struct's own value, 5, serves as the fallback, so the default stands in one place.
    step.steps = object.IntegerOr("steps", step.steps);
    if (step.steps < 1 || step.steps > 1000) FailAt(object.PathOf("steps"), "must be within 1..1000");
    return step;
  }
  if (key == "hover") {
    object.AllowOnly({"screen", "x", "y"});
    HoverStep step;
    step.screen = ScreenName(object);
    ReadPoint(object, &step.x, &step.y);
    return step;
  }
  if (key == "wheel") {
    object.AllowOnly({"screen", "x", "y", "delta"});
    WheelStep step;
    step.screen = ScreenName(object);
    ReadPoint(object, &step.x, &step.y);
    step.delta = ReadInteger(object.Required("delta", "the wheel turn, e.g. -120"), object.PathOf("delta"));
    // The limits are those of a signed 16-bit integer; 0 is accepted.
    if (step.delta < -32768 || step.delta > 32767) FailAt(object.PathOf("delta"), "must be within -32768..32767");
    return step;
  }
  // resizeScreen is the only key left (callers ask IsScreenStepKey first).
  object.AllowOnly({"screen", "width", "height"});
  ResizeScreenStep step;
  step.screen = ScreenName(object);
  // Using ScreenSide here too keeps a resize within the limits that hold when a screen is opened.
  step.width = ScreenSide(object, "width", "the new width in pixels");
  step.height = ScreenSide(object, "height", "the new height in pixels");
  return step;
}
