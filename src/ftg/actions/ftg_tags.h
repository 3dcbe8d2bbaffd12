// The FTG tag items' tables and the FTG tag functions. The tables are
// rebuilt whole by the host timer (UpdateFtgStatusLabels) and read by the tag
// callbacks on the same thread, so reading them needs no lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ftg/session/ftg_records.h"
#include "platform/gdi/wintypes.h"
#include "platform/host/RevaDiridPlugIn.h"

// Host thread only.
extern std::unordered_map<std::string, FtgStatusLabel> ftgStatusLabels;  // callsign -> label
extern std::unordered_map<std::string, std::int32_t> ftgTagChecks;       // callsign -> 2+ checked
extern std::unordered_set<std::string> ftgShownRoutes;                    // routes shown on the scope

// The FTG tag functions, ids 7121 to 7139. Host thread; the caller must not
// hold stateMutex.
void OnFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area);

// Popup-list and popup-edit answers and every other function id. Host
// thread; the caller must not hold stateMutex.
void HandlePopupFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area);
