// The airport ground map for the lighting control panel: on request, one
// document per active airport (at most six) from the sector file's drawing
// and the GRP map files, queued for the service worker's upload when the
// service does not hold it yet.
//
// The host thread does only what needs the host: it copies the airports and
// the setting, finds each airport's reference position, lists the
// ground-radar module folders at the first export of a load, and reads the
// sector file's GEO and REGIONS elements, at most kSectorPointsPerCall
// points per timer call (a larger sector goes on at the next calls). Reading
// the map files, parsing, writing and hashing the documents run on an export
// thread of its own, so no map file, however large, holds up a timer call;
// the export thread never calls the host.
#pragma once

#include <cstddef>

#include "platform/host/RevaDiridPlugIn.h"

// At most this many airports are exported per request.
inline constexpr std::size_t kMaxExportAirports = 6;
// Sector points read per timer call (one element past it is read whole).
inline constexpr std::size_t kSectorPointsPerCall = 20000;

// Starts an export of the active airports, or goes on with one whose sector
// walk is not done. While the walk goes on, or while the previous export
// still runs, the request is raised again (groundExportRequested) for the
// next timer call. Host thread; the caller does not hold stateMutex.
void ExportGroundMaps(RevaDiridPlugIn::CPlugIn& plugin);

// Waits for a running export to end (tests, benchmarks). Host thread.
void FinishGroundMapExport();

// Ends a running export early and waits for it; the next export reads the
// map files again, as after a new load. The plug-in's shutdown calls it.
// Host thread.
void StopGroundMapExport();
