// Who the controller is and whether they may drive bars, as the host tells it
// on every timer call: own callsign, connection type and eligibility.
#pragma once

namespace RevaDiridPlugIn {
class CPlugIn;
}

// The host's name for a connection type: 0 "none", 1 "DIRECT", 2 "VIA_PROXY",
// 3 "SIMULATOR_SERVER", 4 "PLAYBACK", 5 "SIMULATOR_CLIENT", 6 "SWEATBOX",
// anything else "unknown".
const char* ConnectionTypeName(int type);

// Only a direct or proxy connection to the network may claim and drive bars.
bool IsEligibleConnectionType(int type);

// Sets myCallsign to the host's own controller callsign, trimmed (empty
// without a valid controller). Takes stateMutex and asks the host while
// holding it; the caller must not hold it.
void RefreshOwnCallsign(RevaDiridPlugIn::CPlugIn& host);

// Publishes controllerCallsign, controllerEligible and controllerFacility,
// logs every change of the connection type, and on the loss of eligibility
// (from `wasEligible`) asks once for the release of all claims and forgets
// this controller's claims, intents and re-lights. Updates `wasEligible`.
// Takes stateMutex; the caller must not hold it.
void WatchEligibility(RevaDiridPlugIn::CPlugIn& host, bool& wasEligible);
