/*
 * Collects the model into one JSON object under the keys ApplyRows reads, turning values back into
 * the file's form: colours, words and knots. stateMutex is taken at the start and again at the
 * end, with the rows between read unlocked. Running on the host thread is what makes the plain
 * fields there safe to read, since no other thread writes them.
 */
#include "config/settings_build.h"

#include <mutex>

#include "config/palette.h"
#include "config/settings.h"
#include "config/settings_reader.h"
#include "config/settings_store.h"
#include "state/shared_state.h"
#include "util/log.h"

using nlohmann::json;

json BuildSettingsJson() {
  json s = json::object();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    s["autoMode"] = autoMode;
    s["autoMode_time"] = autoMode_time;
    s["minZoom"] = minZoom;
    s["showVrnTags"] = showVrnTags;
    s["ftgMineOnly"] = ftgMineOnly.load();
  }

  // Atomics, and plain fields that only the host thread writes.
  s["ftgRollingWindow"] = ftgRollingWindow.load();
  s["ftgAhead"] = ftgAhead;
  s["ftgBehind"] = ftgBehind;
  s["ftgSuggestJoin"] = ftgSuggestJoin.load();
  s["ftgRouteWidth"] = ftgRouteWidth.load();
  s["ftgColDraft"] = ColourToJson(ftgColDraft.load());
  s["ftgColActive"] = ColourToJson(ftgColActive.load());
  s["ftgColHandoff"] = ColourToJson(ftgColHandoff.load());
  s["ftgColRoute"] = ColourToJson(ftgColRoute.load());
  s["btn_x"] = btn_x.load();
  s["btn_y"] = btn_y.load();
  s["fp_x"] = fp_x.load();
  s["fp_y"] = fp_y.load();
  s["fpMin"] = fpMin;
  s["barStyle"] = barStyle.load();
  s["barSize"] = barSize.load();
  s["apronDim"] = apronDim.load();
  s["hideNoentry"] = hideNoentry.load();
  // Written as a word because ApplyRows reads this key as text and compares words.
  s["hideIhp"] = HideIhpName(hideIhp.load());
  s["hideUnclaimedBars"] = hideUnclaimedBars.load();
  s["hideUnclaimedIhp"] = hideUnclaimedIhp.load();
  s["ihpDisplay"] = IhpDisplayName(ihpDisplay.load());
  s["ihpSize"] = ihpSize.load();
  s["hideBars"] = hideBars.load();
  s["log"] = logEnabled.load();
  s["apronDimOff"] = apronDimOff.load();
  s["apronDimOn"] = apronDimOn.load();
  s["thlSound"] = thlSound.load();
  s["cat23OnlyInLvp"] = cat23OnlyInLvp.load();
  s["thlHorizon"] = SaturateToInt32(thlEngine.horizon);
  s["relCantic"] = relEngine.relCantic;
  s["relAirborne"] = relEngine.relAirborne;
  // Undoes the conversion made on apply: 4.115552 becomes 8 knots. Without it each save and load
  // would roughly halve the speed.
  s["relDepSpd"] = relEngine.relDepSpd / kMetresPerSecondPerKnot;
  s["relArrWin"] = relEngine.relArrWin;
  s["relShow"] = relShow.load();
  s["leadShow"] = leadShow.load();
  s["leadMiniSec"] = leadMiniSec.load();
  s["leadAuto"] = leadAuto.load();
  s["leadOffMode"] = leadOffMode.load();

  {
    // The string, the palette and the token are not atomic, so they are copied under the lock.
    std::lock_guard<std::mutex> lock(stateMutex);
    s["grpMaps"] = grpMapsSetting;
    PaletteToJson(s, lightPalette);
    // A load that finds no token in either place clears it, so a token the token file lacks has to
    // travel here.
    if (settingsStore.TokenNeedsSettingsCopy(authToken)) s["token"] = authToken;
  }
  return s;
}
