// What a STOP keeps so that GO can resume the route: the flight's sent
// draft, with the route the service held at the stop as a fallback. The
// table is ftgStopSavedByKey (ftg/upkeep.h), keyed ICAO "|" callsign. Host
// thread only, no lock.
#pragma once

#include <memory>
#include <string>

#include "ftg/session/ftg_records.h"

// Saves the flight's draft as its stopped route, with `serverRoute` shared as
// the service's route at the stop, and moves ftgSequence on for its seq.
// False, nothing stored, when the flight has no draft, or its draft has no
// edges, was never queued (send id 0) or came back failed.
bool SaveFtgStop(const std::string& key, const std::shared_ptr<FtgStopSaved>& serverRoute);

// A new object holding a copy of the flight's saved stop (sharing its
// serverRoute), or null when there is none.
std::shared_ptr<FtgStopSaved> LoadFtgStop(const std::string& key);
