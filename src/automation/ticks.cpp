#include "automation/ticks.h"

#include "state/shared_state.h"

// No engine selects runways yet; the flag is still taken so the timer does
// not ask again on every call.
void SelectThlRelRunways(CVrnPlugIn&) { ownershipChanged.store(false); }

// Switches THLs from the predicted runway movements once the engine exists.
void RunThlTick(CVrnPlugIn&) {}

// Switches lead-off rows once the lead-off logic exists.
void UpdateLeadOffRows() {}

// Switches RELs and lead-on lines once the engines exist.
void RunRelTick(CVrnPlugIn&) {}

// The lead-off tick keeps no switched rows yet.
void ForgetLeadOffRowSwitches(const std::string&, const std::vector<std::string>&) {}

// The lead-off tick keeps no row memory yet.
void NoteServedLeadOffRows(const std::vector<LeadOffRow>&, const std::set<std::string>&) {}
