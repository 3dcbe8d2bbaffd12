// The runway light automation's ticks, run by the host timer in this order:
// runway selection (when ownership changed), THL, lead-off rows, REL with the
// lead-on evaluation. The ticks run on the host thread without stateMutex.
// Their own tables (the tick's traffic snapshot, tracks, runway lists) are
// in automation_state.h; the lead-off rows' switch memory, which the service
// worker updates too, is in state/lead_off_switches.h.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

// Rebuilds the THL and REL runway lists from this controller's claims and
// clears ownershipChanged; logs both lists. Takes stateMutex to copy its
// inputs; the caller must not hold it.
void SelectThlRelRunways(RevaDiridPlugIn::CPlugIn& plugin);

// The take-off hold light engine's tick: collects the tick's traffic (which
// the REL tick reuses while THL runways exist), switches the THLs, alerts
// the controller and records red episodes. Takes stateMutex once to hand its
// work over; the caller must not hold it.
void RunThlTick(RevaDiridPlugIn::CPlugIn& plugin);

// Switches the lead-off rows of this controller's bars by the lead-off mode
// and the runways active for arrival, while the service gives the scope the
// authority; queues the switches for the worker and logs them. Takes
// stateMutex for its whole run; the caller must not hold it.
void UpdateLeadOffRows();

// The runway entrance light engine's tick: switches the entrances of the
// claimed REL runways from the tick's traffic (the THL tick's snapshot
// while THL runways exist), tells a claimed REL runway without entrances
// once, writes REL.log while it is on, and ends with the lead-on evaluation.
// Takes stateMutex briefly, several times; the caller must not hold it.
void RunRelTick(RevaDiridPlugIn::CPlugIn& plugin);
