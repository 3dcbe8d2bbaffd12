// The GRP map text parser: the map blocks of the ground-radar plug-in's text
// map files that belong to one airport, as the ground-map document's "maps".
// Pure; any thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "groundmap/sector_shapes.h"

// At most this many maps are kept per airport.
inline constexpr std::size_t kMaxGrpMaps = 400;

// Reads `text` line by line (lines end at "\n"; a "\r" before it belongs to
// the line end) and returns one {"folder", "name", "feats"} object per map
// block marked as the airport's (by a FOLDER or AIRPORT line naming `icao`)
// that is no route map and drew something. SCTFILEDATA lines draw the sector
// file's GEO and REGIONS shapes of that name from `shapes`. Point lists are
// encoded around (lat0, lon0). Malformed lines are skipped. When `stop`
// becomes true the walk ends early with what it has.
nlohmann::json ParseGrpMaps(std::string_view text, const std::string& icao, const SectorShapeMaps& shapes,
                            double lat0, double lon0, const std::atomic<bool>* stop = nullptr);
