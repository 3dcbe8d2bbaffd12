// What this scope asks of the service's follow-the-greens: the queued FTG
// operations for the service worker and the airports whose FTG data is
// wanted.
#pragma once

#include <string>

#include "state/ftg_state.h"

// The queued operations (ftgOutbox) and the airports whose network is wanted
// (ftgRequestedKeys) are shared tables of state/ftg_state.h.
// The callsigns whose pilot client can show follow-the-greens are
// ftgCapableCallsigns of the shared state.

// Forgets the local FTG action of the flight that awaits the service's echo
// (ftgPending "<icao>|<callsign>"); nothing when there is none. Host thread;
// no lock.
void ClearFtgPending(const std::string& icao, const std::string& callsign);
