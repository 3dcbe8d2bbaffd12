// The runway light automation's ticks, run by the host timer in this order:
// runway selection (when ownership changed), THL, lead-off rows, REL with the
// lead-on evaluation. Host thread; none is called with stateMutex held.
#pragma once

#include <string>
#include <vector>

class CVrnPlugIn;

// Rebuilds the THL and REL runway lists from this controller's claims and
// clears ownershipChanged.
void SelectThlRelRunways(CVrnPlugIn& plugin);

// The take-off hold light engine's tick.
void RunThlTick(CVrnPlugIn& plugin);

// Switches the lead-off rows of the arrival runways.
void UpdateLeadOffRows();

// The runway entrance light engine's tick, ending with the lead-on evaluation.
void RunRelTick(CVrnPlugIn& plugin);

// Forgets that the lead-off rows `ids` of `airport` were switched, so the next
// lead-off tick switches them again (after a switch that did not reach the
// service). Caller holds stateMutex.
void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids);
