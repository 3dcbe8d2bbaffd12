#include "automation/ticks.h"

// SelectThlRelRunways is in runway_selection.cpp, RunThlTick in thl_tick.cpp,
// UpdateLeadOffRows in lead_off_rows.cpp, RunRelTick in rel_tick.cpp.

