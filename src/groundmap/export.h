// The airport ground map for the lighting control panel: on request, one
// document per active airport (at most six) from the sector file's drawing
// and the GRP map files, queued for the service worker's upload when the
// service does not hold it yet.
//
// The host thread does only what needs the host: it copies the airports and
// the setting, finds each airport's reference position, reads the sector
// file's GEO and REGIONS elements and, at the first export of a load, the
// ground-radar module folders. Reading the map files, parsing, writing and
// hashing the documents run on an export thread of their own, so a large
// map file never holds up a timer call; the export thread never calls the
// host.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

// At most this many airports are exported per request.
inline constexpr std::size_t kMaxExportAirports = 6;

// Starts an export of the active airports. While the previous one still
// runs, the request is raised again (groundExportRequested) for a later
// timer call. Host thread; the caller does not hold stateMutex.
void ExportGroundMaps(RevaDiridPlugIn::CPlugIn& plugin);

// Waits for a running export to end (tests, benchmarks). Host thread.
void FinishGroundMapExport();

// Ends a running export early and waits for it; the next export reads the
// map files again, as after a new load. The plug-in's shutdown calls it.
// Host thread.
void StopGroundMapExport();
