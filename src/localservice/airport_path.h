// The airport a request path names ("/api/<area>/<ICAO>...").
#pragma once

#include <string>

#include "localservice/api.h"
#include "localservice/state.h"

// The loaded airport of `code`; answers 400 (not an airport code) or 404
// (not loaded) and returns nullptr otherwise. Caller holds stateMutex.
AirportState* AirportOfPath(ServiceState& state, const std::string& code, ApiReply& reply);
