/*
 * Holds the settings globals with their starting values, the words for two numeric settings, and a
 * reset to those starting values. The reset repeats most initial values by hand, so a value
 * changed at a definition has to be changed there too, or tests start from a different model than
 * the program. Applying a document overwrites these globals and building one reads them back.
 */
#include "config/settings.h"

#include <mutex>

#include "config/palette.h"
#include "state/shared_state.h"
#include "util/log.h"

std::atomic<bool> ftgRollingWindow{true};
std::atomic<bool> ftgSuggestJoin{false};
std::int32_t ftgAhead = 250;
std::int32_t ftgBehind = 30;
std::atomic<std::int32_t> ftgRouteWidth{2};
std::atomic<COLORREF> ftgColDraft{RGB(110, 175, 235)};
std::atomic<COLORREF> ftgColActive{RGB(60, 200, 120)};
std::atomic<COLORREF> ftgColHandoff{RGB(230, 130, 245)};
std::atomic<COLORREF> ftgColRoute{RGB(52, 106, 68)};
std::atomic<bool> ftgMineOnly{false};
std::atomic<std::int32_t> fp_x{-1};
std::atomic<std::int32_t> fp_y{-1};
bool fpMin = false;

bool autoMode = false;
std::int32_t autoMode_time = 45;
bool showVrnTags = true;
std::int32_t minZoom = 30;

std::atomic<std::int32_t> barStyle{1};
std::atomic<std::int32_t> barSize{3};
std::atomic<bool> apronDim{false};
std::atomic<std::int32_t> apronDimOff{45};
std::atomic<std::int32_t> apronDimOn{85};
std::atomic<bool> hideNoentry{false};
std::atomic<std::int32_t> hideIhp{0};
std::atomic<bool> hideUnclaimedBars{false};
std::atomic<bool> hideUnclaimedIhp{false};
std::atomic<std::int32_t> ihpDisplay{0};
std::atomic<std::int32_t> ihpSize{3};
std::atomic<bool> hideBars{false};
std::atomic<bool> cat23OnlyInLvp{false};
std::atomic<std::int32_t> btn_x{-1};
std::atomic<std::int32_t> btn_y{-1};

std::atomic<bool> thlSound{false};
std::atomic<bool> relShow{true};
std::atomic<std::int32_t> leadShow{1};
std::atomic<bool> leadAuto{true};
std::atomic<std::int32_t> leadOffMode{0};
std::atomic<std::int32_t> leadMiniSec{5};

std::string grpMapsSetting;

// Numbers without a word of their own share the word of style 0, and ApplyRows turns the words
// back into 0, 1 or 2: a 7 would be saved as "dots" and loaded as 0.
const char* IhpDisplayName(std::int32_t style) {
  return style == 1 ? "color" : style == 2 ? "combined" : "dots";
}

const char* HideIhpName(std::int32_t mode) {
  return mode == 2 ? "all" : mode == 1 ? "auto" : "none";
}

void RestoreDefaultSettingsForTest() {
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgRollingWindow.exchange(true);
  ftgSuggestJoin.exchange(false);
  ftgAhead = 250;
  ftgBehind = 30;
  ftgRouteWidth.exchange(2);
  ftgColDraft.exchange(RGB(110, 175, 235));
  ftgColActive.exchange(RGB(60, 200, 120));
  ftgColHandoff.exchange(RGB(230, 130, 245));
  ftgColRoute.exchange(RGB(52, 106, 68));
  ftgMineOnly.exchange(false);
  fp_x.exchange(-1);
  fp_y.exchange(-1);
  fpMin = false;
  autoMode = false;
  autoMode_time = 45;
  showVrnTags = true;
  minZoom = 30;
  barStyle.exchange(1);
  barSize.exchange(3);
  apronDim.exchange(false);
  apronDimOff.exchange(45);
  apronDimOn.exchange(85);
  hideNoentry.exchange(false);
  hideIhp.exchange(0);
  hideUnclaimedBars.exchange(false);
  hideUnclaimedIhp.exchange(false);
  ihpDisplay.exchange(0);
  ihpSize.exchange(3);
  hideBars.exchange(false);
  cat23OnlyInLvp.exchange(false);
  btn_x.exchange(-1);
  btn_y.exchange(-1);
  thlSound.exchange(false);
  relShow.exchange(true);
  leadShow.exchange(1);
  leadAuto.exchange(true);
  leadOffMode.exchange(0);
  leadMiniSec.exchange(5);
  grpMapsSetting.clear();
  logEnabled.exchange(false);
  // Just these parameters are copied from fresh engines, so whatever else the live engines hold
  // stays. The engines' own initial values remain the source; relDepSpd needs no conversion
  // because it is copied from one engine to another.
  thlEngine.horizon = ThlEngine{}.horizon;
  const RelEngine rel;
  relEngine.relCantic = rel.relCantic;
  relEngine.relAirborne = rel.relAirborne;
  relEngine.relDepSpd = rel.relDepSpd;
  relEngine.relArrWin = rel.relArrWin;
  lightPalette = LightPalette{};
  // Counter and palette change under the same lock, as in ApplyRows, so a reader holding
  // stateMutex sees both or neither.
  ++paletteGeneration;
}
