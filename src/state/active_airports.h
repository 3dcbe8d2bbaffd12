// The airports and runway ends the controller made active in the host,
// published for every subsystem (activeAirports, airportPositions and the two
// active runway sets). Host thread only.
#pragma once

#include <string>
#include <vector>

namespace RevaDiridPlugIn {
class CPlugIn;
}

// Reads the active airports and runway ends from the host's sector file and
// replaces the four shared tables; true when activeAirports changed (then the
// poll thread is woken and "active airports: ..." is logged). An airport whose
// name is not 2 to 8 letters and digits is left out (and logged once), as it
// could not go into a request path. Takes stateMutex only for the swap; the
// caller must not hold it.
bool RefreshActiveAirports(RevaDiridPlugIn::CPlugIn& host);

// Forgets which unusable names were logged, as a fresh load of the plug-in
// would: tests that share a process each start from none.
void ForgetReportedAirportCodesForTest();

// The codes joined with "," (no blank), or "(none)" for an empty list.
std::string FormatAirportList(const std::vector<std::string>& codes);
