#include "host/tags.h"

void FillTagItem(RevaDiridPlugIn::CFlightPlan, RevaDiridPlugIn::CRadarTarget, int, int, char[16],
                 int*, COLORREF*, double*) {}

void RunTagFunction(CVrnPlugIn*, int, const char*, POINT, RECT) {}
