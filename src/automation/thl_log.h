// THL.log, while ".vrn logthl" is on: per tick a header, one line per
// aircraft that matters to a THL runway with the values the engine works
// with, and one line per runway that is red or has an armed departure.
#pragma once

#include <string>
#include <vector>

#include "automation/thl_scene.h"
#include "state/thl_display.h"

// "%.1f" of the seconds, or "-" from 1e17 on.
std::string FormatSecondsOrDash(double seconds);

// The tick's block; `clock` is the UTC time of day ("HH:MM:SS") it begins
// with, `displays` the tick's records in THL runway order. Pure.
std::string FormatThlTickLog(const std::string& clock, const ThlEngine& params, const ThlRunwaySet& set,
                             const ThlScene& scene, const std::vector<ThlRunway>& displays);
