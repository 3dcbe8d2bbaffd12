// The tag functions that open a flight's FTG aircraft menu: "FTG menu"
// (7121) and "FTG handoff menu" (7122, with the HANDOFF TO list when the
// flight can be handed off). They take the selected aircraft, find its FTG
// airport and place the menu below the tag (or at the cursor); a refusal is
// a chat line "FTG: <callsign> - <reason>", after which the menu still
// moves to the flight.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"
#include "platform/host/RevaDiridPlugIn.h"

inline constexpr int kFtgMenuFunction = 7121;
inline constexpr int kFtgHandoffMenuFunction = 7122;

// The airport of the flight's FTG: the first whose state lists it, else the
// airport of its draft, else the one nearest its radar position, else its
// origin or destination when that airport is active; "" when none. Takes
// stateMutex.
std::string FindFtgAirport(const std::string& callsign, const RevaDiridPlugIn::CFlightPlan& plan,
                           const RevaDiridPlugIn::CRadarTarget& target);

// Carries out 7121 or 7122 for the selected aircraft, the tag's item at
// `area`. Host thread; the caller must not hold stateMutex.
void OpenFtgMenuFromTag(RevaDiridPlugIn::CPlugIn& plugin, int functionId, RECT area);
