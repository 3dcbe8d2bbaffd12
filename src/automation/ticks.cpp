#include "automation/ticks.h"

#include "state/shared_state.h"

// No engine selects runways yet; the flag is still taken so the timer does
// not ask again on every call.
void SelectThlRelRunways(RevaDiridPlugIn::CPlugIn&) { ownershipChanged.store(false); }

// Switches THLs from the predicted runway movements once the engine exists.
void RunThlTick(RevaDiridPlugIn::CPlugIn&) {}

// Switches lead-off rows once the lead-off logic exists.
void UpdateLeadOffRows() {}

// Switches RELs and lead-on lines once the engines exist.
void RunRelTick(RevaDiridPlugIn::CPlugIn&) {}
