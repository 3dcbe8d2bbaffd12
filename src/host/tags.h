// The tag items "FTG status" (code 2) and "FTG route" (code 3) the host shows
// in its aircraft tags, and the tag functions, handed to follow-the-greens.
// Both read the FTG tag tables the host timer rebuilds on the same thread.
#pragma once

#include <string>

#include "platform/host/RevaDiridPlugIn.h"

inline constexpr int kTagItemFtgStatus = 2;
inline constexpr int kTagItemFtgRoute = 3;

// Fills the host's tag buffer (16 characters), colour code and colour for the
// item codes 2 and 3 from the FTG tag tables; writes nothing for another
// code, an aircraft without callsign or one the tables do not list. The font
// size is never written. Host thread; reads host-thread tables only, so no
// lock.
void FillTagItem(RevaDiridPlugIn::CFlightPlan flightPlan, RevaDiridPlugIn::CRadarTarget target,
                 int itemCode, int tagData, char itemString[16], int* colorCode, COLORREF* rgb,
                 double* fontSize);

// Copies `text` into the 16-character buffer, cut to 15 characters (never
// refused); with `apply`, also writes colour code 1 and `colour`. Null
// pointers are skipped.
void CopyTagText(const std::string& text, COLORREF colour, bool apply, char itemString[16],
                 int* colorCode, COLORREF* rgb);

// True for the FTG tag functions, ids 7121 to 7139.
bool IsFtgTagFunction(int functionId);

// Hands a tag function to OnFtgFunction, or a popup answer or any other id to
// HandlePopupFunction; the point is not passed on. Host thread; the caller
// must not hold stateMutex.
void RunTagFunction(RevaDiridPlugIn::CPlugIn* plugin, int functionId, const char* itemString, POINT pt,
                    RECT area);
