/*
 * Moves a settings object into the model. ApplySettings takes stateMutex once, settles the token
 * if asked, then runs ApplyRows, while the reader gathers the key paths that could not be used.
 * The two wrappers leave the token alone and differ in where those paths go: one returns them, the
 * other appends them to ignoredKeys. Rows fall back either to a fixed default or to the current
 * value, and that choice decides whether a missing key resets a setting or keeps it.
 */
#include "config/settings_apply.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "config/palette.h"
#include "config/settings.h"
#include "config/token.h"
#include "state/shared_state.h"
#include "util/log.h"

using nlohmann::json;

std::vector<std::string> ignoredKeys;

namespace {

// Caller holds stateMutex. A "token" that is no usable token is noted and
// leaves the token as it is: a typo must not sign the controller out.
void TakeToken(SettingsReader& reader, const std::string& fileToken) {
  // A noted member can come back as the same empty text as a missing one, so growth of the ignored
  // list is what tells them apart.
  const size_t notedBefore = reader.ignored.size();
  const std::string member = TrimTokenText(reader.ReadTextSetting("token", ""));
  const bool memberNoted = reader.ignored.size() != notedBefore;
  // The token file wins over the member, but the member has been read by now, so a note about it
  // still reaches the caller.
  if (!fileToken.empty()) {
    SetToken(fileToken);
  } else if (memberNoted) {
    return;
  } else if (member.empty()) {
    // No member, or one that is empty after trimming, clears the token; this is how removing it
    // from the file signs out.
    SetToken("");
  } else if (!SetToken(member)) {
    reader.ignored.push_back("token");
  }
}

// Caller holds stateMutex. Rows in this order; each value is stored as soon as
// it is read, so a failure leaves the rows before it applied.
void ApplyRows(SettingsReader& r) {
  // The value of "ftgBubble" serves as the fallback: {"ftgBubble": false} alone turns the window
  // off, but a "ftgRollingWindow" beside it decides.
  const bool bubble = r.ReadFlagSetting("ftgBubble", true);
  ftgRollingWindow.exchange(r.ReadFlagSetting("ftgRollingWindow", bubble));
  ftgSuggestJoin.exchange(r.ReadFlagSetting("ftgSuggestJoin", false));
  ftgAhead = std::clamp(r.ReadIntSetting("ftgAhead", 250), 30, 600);
  ftgBehind = std::clamp(r.ReadIntSetting("ftgBehind", 30), 0, 200);
  // The fallbacks chain from "ftgRouteWidth" to "ftgRouteW" to the current width, and the clamp
  // comes last: {"ftgRouteW": 9} gives 6.
  const std::int32_t legacyWidth = r.ReadIntSetting("ftgRouteW", ftgRouteWidth.load());
  ftgRouteWidth.exchange(std::clamp(r.ReadIntSetting("ftgRouteWidth", legacyWidth), 1, 6));
  ftgColDraft.exchange(ReadColourSetting(r, "ftgColDraft", ftgColDraft.load()));
  ftgColActive.exchange(ReadColourSetting(r, "ftgColActive", ftgColActive.load()));
  ftgColHandoff.exchange(ReadColourSetting(r, "ftgColHandoff", ftgColHandoff.load()));
  ftgColRoute.exchange(ReadColourSetting(r, "ftgColRoute", ftgColRoute.load()));

  autoMode = r.ReadFlagSetting("autoMode", autoMode);
  autoMode_time = r.ReadIntSetting("autoMode_time", autoMode_time);
  showVrnTags = r.ReadFlagSetting("showVrnTags", showVrnTags);
  ftgMineOnly.exchange(r.ReadFlagSetting("ftgMineOnly", ftgMineOnly.load()));
  minZoom = r.ReadIntSetting("minZoom", minZoom);
  barStyle.exchange(r.ReadIntSetting("barStyle", barStyle.load()));
  barSize.exchange(std::clamp(r.ReadIntSetting("barSize", barSize.load()), 1, 5));
  apronDim.exchange(r.ReadFlagSetting("apronDim", apronDim.load()));
  hideNoentry.exchange(r.ReadFlagSetting("hideNoentry", hideNoentry.load()));
  // A present "hideIhp" shadows the older flag even when its word is unknown, which gives 0. With
  // neither key the mode stays.
  if (r.Has("hideIhp")) {
    const std::string mode = r.ReadTextSetting("hideIhp", "none");
    hideIhp.exchange(mode == "all" ? 2 : mode == "auto" ? 1 : 0);
  } else if (r.Has("hideAutoIhpOff")) {
    hideIhp.exchange(r.ReadFlagSetting("hideAutoIhpOff", false) ? 1 : 0);
  }
  hideUnclaimedBars.exchange(r.ReadFlagSetting("hideUnclaimedBars", hideUnclaimedBars.load()));
  hideUnclaimedIhp.exchange(r.ReadFlagSetting("hideUnclaimedIhp", hideUnclaimedIhp.load()));
  // The current style goes through its word and back, so a missing key keeps it: 2 becomes
  // "combined" and then 2 again.
  const std::string display = r.ReadTextSetting("ihpDisplay", IhpDisplayName(ihpDisplay.load()));
  ihpDisplay.exchange(display == "color" ? 1 : display == "combined" ? 2 : 0);
  const std::int32_t legacySize = r.ReadIntSetting("ihpDotSize", ihpSize.load());
  ihpSize.exchange(std::clamp(r.ReadIntSetting("ihpSize", legacySize), 1, 5));
  hideBars.exchange(r.ReadFlagSetting("hideBars", hideBars.load()));
  logEnabled.exchange(r.ReadFlagSetting("log", logEnabled.load()));
  apronDimOff.exchange(std::clamp(r.ReadIntSetting("apronDimOff", apronDimOff.load()), 10, 100));
  apronDimOn.exchange(std::clamp(r.ReadIntSetting("apronDimOn", apronDimOn.load()), 10, 100));
  thlSound.exchange(r.ReadFlagSetting("thlSound", thlSound.load()));
  cat23OnlyInLvp.exchange(r.ReadFlagSetting("cat23OnlyInLvp", cat23OnlyInLvp.load()));

  thlEngine.horizon = std::clamp(r.ReadIntSetting("thlHorizon", 12), 3, 30);
  relEngine.relCantic = std::clamp(r.ReadRealSetting("relCantic", 3.0), 1.0, 8.0);
  relEngine.relAirborne = std::clamp(r.ReadRealSetting("relAirborne", 300.0), 100.0, 600.0);
  // The clamp works in knots, before the conversion: 40 becomes 30 and is stored as 15.43332
  // metres per second.
  relEngine.relDepSpd =
      std::clamp(r.ReadRealSetting("relDepSpd", 8.0), 0.0, 30.0) * kMetresPerSecondPerKnot;
  relEngine.relArrWin = std::clamp(r.ReadRealSetting("relArrWin", 30.0), 10.0, 120.0);
  relShow.exchange(r.ReadFlagSetting("relShow", true));
  const json* lead = r.value.is_object() && r.value.contains("leadShow") ? &r.value.at("leadShow")
                                                                         : nullptr;
  // Booleans are accepted beside numbers and are handled first: true becomes 1, false 0.
  if (lead && lead->is_boolean()) {
    leadShow.exchange(lead->get<bool>() ? 1 : 0);
  } else {
    leadShow.exchange(r.ReadIntSetting("leadShow", 1));
  }
  leadAuto.exchange(r.ReadFlagSetting("leadAuto", true));
  leadOffMode.exchange(std::clamp(r.ReadIntSetting("leadOffMode", 0), 0, 2));
  leadMiniSec.exchange(std::clamp(r.ReadIntSetting("leadMiniSec", leadMiniSec.load()), 0, 600));
  grpMapsSetting = r.ReadTextSetting("grpMaps", grpMapsSetting);

  // The button moves only as a pair, so half a position never lands it off
  // screen.
  if (r.Has("btn_x") && r.Has("btn_y")) {
    btn_x.exchange(r.ReadIntSetting("btn_x", -1));
    btn_y.exchange(r.ReadIntSetting("btn_y", -1));
  }
  // Unlike the button, each panel coordinate falls back to -1 by itself, so a document without
  // them returns the panel to its default place.
  fp_x.exchange(r.ReadIntSetting("fp_x", -1));
  fp_y.exchange(r.ReadIntSetting("fp_y", -1));
  fpMin = r.ReadFlagSetting("fpMin", false);

  // Built whole and then swapped in: a screen never sees half a palette.
  LightPalette palette = ReadPalette(r.value, r.ignored);
  ++paletteGeneration;
  lightPalette = palette;
}

}  // namespace

void ApplySettings(SettingsReader& reader, bool takeToken, const std::string& fileToken) {
  // Held across token and rows, so code reading under stateMutex sees no half-applied document;
  // lock-free readers of the atomics can.
  std::lock_guard<std::mutex> lock(stateMutex);
  try {
    if (takeToken) TakeToken(reader, fileToken);
    ApplyRows(reader);
  } catch (const std::exception&) {
    reader.ignored.push_back("(the rest of the file)");
  }
}

std::vector<std::string> ApplySettingsDocument(json settings) {
  // Erasing by key throws on a non-object, and this runs outside the try block. Without the
  // member, the row falls back to the current hideBars.
  if (settings.is_object()) settings.erase("hideBars");
  SettingsReader reader(settings);
  ApplySettings(reader, false, "");
  // The list is a member of a local, which a plain return would copy.
  return std::move(reader.ignored);
}

void ApplyMergedSettings(const json& settings) {
  SettingsReader reader(settings);
  ApplySettings(reader, false, "");
  ignoredKeys.insert(ignoredKeys.end(), reader.ignored.begin(), reader.ignored.end());
}
