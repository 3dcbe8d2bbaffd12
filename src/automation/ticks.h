// The runway light automation's ticks, run by the host timer in this order:
// runway selection (when ownership changed), THL, lead-off rows, REL with the
// lead-on evaluation. Host thread; none is called with stateMutex held.
#pragma once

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
