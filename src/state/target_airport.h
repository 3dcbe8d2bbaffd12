// The airport an aircraft of the host's radar stands at.
#pragma once

#include <string>

#include "platform/host/RevaDiridPlugIn.h"

// The nearest airport (FindNearestAirport, within 15 km) of the target's
// reported position; empty when it reports none or no airport is near.
// Host thread; takes stateMutex, so the caller must not hold it.
std::string AirportOfTarget(const RevaDiridPlugIn::CRadarTarget& target);
