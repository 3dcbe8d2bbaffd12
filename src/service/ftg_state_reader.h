// The service's FTG state document of one airport ("/api/ftg/<ICAO>", and the
// "ftg" member of a poll answer) read into an FtgServerState. Pure; any
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include "state/ftg_state.h"

// The shape check of a fetched document: an object whose "requests" and
// "active" (and "declined", "atcs" when present) are arrays of strings, "rev"
// and "esGeom" strings or null, "available" a boolean, the per-flight members
// objects and every session an object with typed members.
bool ValidateFtgState(const nlohmann::json& document);

// The state the document describes. Members of the wrong type that the state
// cannot do without (a session that is no object, a non-boolean "available",
// "disc" or "orphan", a non-string "by", "plat" or "pub", a callsign list
// that is not a list of strings) throw nlohmann::json::exception; others
// (a numeric "rev", a green that is not true, a route element that is no
// whole number) are skipped.
FtgServerState ParseFtgState(const nlohmann::json& document);
