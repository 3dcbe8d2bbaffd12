// How a visible bar looks: which light kind it is drawn as, that kind's
// colour from the screen's palette copy, the dimming of apron bars and the
// size of everything. Pure over their arguments and the display settings'
// atomics; host thread.
#pragma once

#include <string>

#include "config/palette.h"
#include "platform/gdi/wintypes.h"
#include "state/lvp.h"

// Scales every width and size of the bar being drawn on top of "barSize": the
// IHP size for an IHP-only bar coloured by its IHP state, else 1.0. Set by
// the stop-bar drawing for each bar and put back to 1.0 after it. Host
// thread only.
extern double barScaleBase;

// Size steps 1..5: 0.5, 0.75, 1.0, 1.35, 1.75; any other step 1.0.
double SizeStepFactor(int step);

// SizeStepFactor("barSize") times barScaleBase.
double BarScale();

// BarScale() * n rounded to the nearest pixel (halves away from zero), at
// least 1.
int BarPenWidth(double n);

// The light kind a bar is drawn as (kKindOn .. kKindIhpOn): out of service
// first, then no-entry, then lit (IHP colour when `specialLit`, the other
// controller's when held by someone else), then dark (this controller's,
// the other's when `heldShown`, else unclaimed).
int ChooseBarDrawState(bool inop, bool noEntry, bool lit, bool specialLit, bool mine, bool held,
                       bool heldShown);

// The palette colour of a draw state: on/otherOn from `litDefault`, off/otherOff
// from `darkDefault`, noEntry and ihpOn from their built-in colours, anything
// else as unclaimed from `otherDefault`.
COLORREF PickStateColour(const LightPalette& palette, int style, int state, COLORREF litDefault,
                         COLORREF darkDefault, COLORREF otherDefault);

// An apron bar's colour scaled by "apronDimOn" (lit) or "apronDimOff" (dark);
// anything else unchanged.
COLORREF ApplyApronDim(COLORREF colour, bool apron, bool lit);

// The palette brightness first, then the apron dimming; each truncates.
COLORREF DimApronColour(COLORREF colour, int brightness, bool apron, bool lit);

// Whether LVP is on at `airport` as the drawing snapshot holds it.
bool IsLvpOnInSnapshot(const LightStateSnapshot& snapshot, const std::string& airport);
