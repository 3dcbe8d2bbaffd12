// The runway light automation's ticks, run by the host timer in this order:
// runway selection (when ownership changed), THL, lead-off rows, REL with the
// lead-on evaluation. The ticks run on the host thread without stateMutex.
// The lead-off rows' switch memory, which the service worker updates too, is
// in state/lead_off_switches.h.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

// Rebuilds the THL and REL runway lists from this controller's claims and
// clears ownershipChanged.
void SelectThlRelRunways(RevaDiridPlugIn::CPlugIn& plugin);

// The take-off hold light engine's tick.
void RunThlTick(RevaDiridPlugIn::CPlugIn& plugin);

// Switches the lead-off rows of the arrival runways.
void UpdateLeadOffRows();

// The runway entrance light engine's tick, ending with the lead-on evaluation.
void RunRelTick(RevaDiridPlugIn::CPlugIn& plugin);
