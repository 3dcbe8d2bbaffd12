// Tag items ("FTG status", "FTG route") and tag functions.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

class CVrnPlugIn;

// Fills the host's tag buffer (16 characters), colour code and colour for the
// item codes 2 and 3; writes nothing otherwise.
void FillTagItem(RevaDiridPlugIn::CFlightPlan flightPlan, RevaDiridPlugIn::CRadarTarget target,
                 int itemCode, int tagData, char itemString[16], int* colorCode, COLORREF* rgb,
                 double* fontSize);

// Hands a tag function or popup result to follow-the-greens.
void RunTagFunction(CVrnPlugIn* plugin, int functionId, const char* itemString, POINT pt,
                    RECT area);
