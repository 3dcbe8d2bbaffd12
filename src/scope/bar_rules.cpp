/*
 * Turns a bar's flags into a draw state, that state into a palette colour, and the size setting
 * into pixel widths. The size and apron settings are loaded at each call, so a changed setting
 * takes effect with the next one.
 */
#include "scope/bar_rules.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"
#include "state/lvp.h"

double barScaleBase = 1.0;

double SizeStepFactor(int step) {
  switch (step) {
    case 1: return 0.5;
    case 2: return 0.75;
    case 4: return 1.35;
    case 5: return 1.75;
    default: return 1.0;
  }
}

double BarScale() { return SizeStepFactor(barSize.load()) * barScaleBase; }

// At size step 1 and base 1.0, n = 3 gives 1.5 and so 2 px; with base 0.5, n = 1 gives 0.25, which
// rounds to 0 and is raised to 1.
int BarPenWidth(double n) { return std::max(1, static_cast<int>(std::lround(BarScale() * n))); }

int ChooseBarDrawState(bool inop, bool noEntry, bool lit, bool specialLit, bool mine, bool held,
                       bool heldShown) {
  if (inop) return kKindInop;
  if (noEntry) return kKindNoEntry;
  if (lit) {
    if (specialLit) return kKindIhpOn;
    // A lit bar that nobody holds also takes kKindOn.
    return held && !mine ? kKindOtherOn : kKindOn;
  }
  if (heldShown) return mine ? kKindOff : kKindOtherOff;
  return kKindUnclaimed;
}

COLORREF PickStateColour(const LightPalette& palette, int style, int state, COLORREF litDefault,
                         COLORREF darkDefault, COLORREF otherDefault) {
  switch (state) {
    case kKindOn:
    case kKindOtherOn: return GetLightColour(palette, style, state, litDefault);
    case kKindOff:
    case kKindOtherOff: return GetLightColour(palette, style, state, darkDefault);
    case kKindNoEntry: return GetLightColour(palette, style, kKindNoEntry, RGB(178, 24, 24));
    case kKindIhpOn: return GetLightColour(palette, style, kKindIhpOn, RGB(255, 184, 28));
    // kKindInop lands here too, so an out-of-service bar takes the unclaimed colour.
    default: return GetLightColour(palette, style, kKindUnclaimed, otherDefault);
  }
}

COLORREF ApplyApronDim(COLORREF colour, bool apron, bool lit) {
  if (!apron) return colour;
  return DimColour(colour, lit ? apronDimOn.load() : apronDimOff.load());
}

COLORREF DimApronColour(COLORREF colour, int brightness, bool apron, bool lit) {
  return ApplyApronDim(DimColour(colour, brightness), apron, lit);
}

bool IsLvpOnInSnapshot(const LightStateSnapshot& snapshot, const std::string& airport) {
  return IsLvpOn(snapshot.lvp, airport, snapshot.activeAirports, snapshot.lvpAirports);
}
