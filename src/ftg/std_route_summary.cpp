/*
 * Sums up the route being built from the builder's globals, leaving name, netRev and the end at
 * their defaults and setting join only for drawn vias.
 */
#include "ftg/std_route_summary.h"

#include "ftg/route_preview.h"

std::optional<FtgStdRouteSummary> SummariseStdRouteBuild() {
  if (ftgRouteBuild.routeIndex < 0 || ftgRouteBuild.callsign.empty()) return std::nullopt;
  FtgStdRouteSummary summary;
  summary.icao = ftgRouteBuild.icao;
  summary.callsign = ftgRouteBuild.callsign;
  summary.id = ftgRouteBuild.routeIndex;
  summary.manual = !routeVias.empty();
  summary.joinPicked = routeViaFlags.joinChosen;
  if (summary.manual) summary.join = "manual";
  return summary;
}
