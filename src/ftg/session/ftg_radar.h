// The aircraft on the radar as the FTG tick sees them when it holds more
// flights than asking the host for each one by callsign is worth: the
// host's radar targets walked once, by callsign, with their positions.
// Host thread; never under stateMutex (it asks the host).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/host/RevaDiridPlugIn.h"
#include "state/records.h"

// Up to this many flights a tick asks the host for each aircraft by its
// callsign; beyond it, it walks the radar once (FtgRadarPositions).
inline constexpr std::size_t kFtgAskEachUpTo = 64;

std::unordered_map<std::string, LatLon> FtgRadarPositions(RevaDiridPlugIn::CPlugIn& plugin);

// The same walk where a target without a position must be told from an
// aircraft not on the radar: the first target of each callsign (the one
// RadarTargetSelect finds), with its position when it has one.
std::unordered_map<std::string, std::optional<LatLon>> FtgRadarPoses(RevaDiridPlugIn::CPlugIn& plugin);
