// The standard route the route builder is composing, summed up for the
// scope's FTG state document (state_publishing.h). Kept apart from the
// document so that only this adapter reads the builder's globals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The standard route being composed, as the document names it.
struct FtgStdRouteSummary {
  std::string icao;
  std::string callsign;
  std::int32_t id = -1;
  std::string name;
  std::string netRev;
  bool joinPicked = false;  // the controller settled the join
  bool endPicked = false;   // the end was chosen
  bool manual = false;      // vias were drawn for the join
  std::optional<std::string> join;  // "manual", "on the route" or the picked candidate's number
  std::string end;                  // with endPicked: the hold's bar label or "no hold"
};

// The summary while a standard route is being composed for a flight (a
// route is chosen and the callsign is not empty); nothing otherwise. Host
// thread, no lock.
std::optional<FtgStdRouteSummary> SummariseStdRouteBuild();
