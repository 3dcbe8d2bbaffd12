// The standard route the route builder is composing, summed up for the
// scope's FTG state document. Kept apart from the document so that only this
// adapter reads the builder's globals.
#pragma once

#include <optional>

#include "ftg/status/state_publishing.h"

// The summary while a standard route is being composed for a flight (a
// route is chosen and the callsign is not empty); nothing otherwise. Host
// thread, no lock.
std::optional<FtgStdRouteSummary> SummariseStdRouteBuild();
