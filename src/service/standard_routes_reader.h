// The service's standard routes of an airport ("/api/ftg/<ICAO>/std") read
// into an FtgStandardRouteSet (state/standard_routes.h). Pure; any thread.
#pragma once

#include <string>

#include "state/standard_routes.h"

inline constexpr const char* kStandardRoutesDidNotParse = "the route list did not parse";

// Reads the reply `body` into `set` (its pubRev, routes, counts and
// message; the caller sets fetched and fetchedAt). The pubRev defaults to
// `networkPubRev`. A route whose "health" is not "ok" is dropped and the
// first one names itself in the message ("<name>: <why>"); a route with a
// negative id or fewer than two nodes is dropped silently; an entry that is
// no object or has a member of the wrong type is dropped and counted as
// malformed, the first one described in malformedNote, and the rest are
// kept. A reply that does not parse, is no object, or has a "pubRev" that is
// no text keeps no routes and has the message kStandardRoutesDidNotParse.
// Outside texts in the message and the note are cleaned for the log and the
// screen.
void ReadStandardRoutes(const std::string& body, const std::string& networkPubRev, FtgStandardRouteSet& set);
