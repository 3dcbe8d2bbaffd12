#include "automation/ticks.h"

// SelectThlRelRunways is in runway_selection.cpp, RunThlTick in thl_tick.cpp.

// Switches lead-off rows once the lead-off logic exists.
void UpdateLeadOffRows() {}

// Switches RELs and lead-on lines once the engines exist.
void RunRelTick(RevaDiridPlugIn::CPlugIn&) {}
