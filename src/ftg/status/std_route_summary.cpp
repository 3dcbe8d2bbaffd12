/*
 * Copies the route builder's globals into a plain summary and words the join and the end as short
 * texts.
 */
#include "ftg/status/std_route_summary.h"

#include "ftg/builder/route_builder_state.h"

std::optional<FtgStdRouteSummary> SummariseStdRouteBuild() {
  const FtgRouteBuildState& build = ftgRouteBuild;
  if (!build.Building() || build.callsign.empty()) return std::nullopt;
  FtgStdRouteSummary summary;
  summary.icao = build.icao;
  summary.callsign = build.callsign;
  summary.id = build.routeId;
  summary.name = build.routeName;
  summary.netRev = build.netRev;
  summary.joinPicked = build.joinChosen;
  summary.endPicked = build.endChosen;
  summary.manual = !build.routeVias.empty();
  // Drawn vias win over candidates. With neither vias nor a picked candidate, join stays unset,
  // unless the sole candidate needs no edges.
  if (summary.manual) {
    summary.join = "manual";
  } else if (joinCandidates.size() == 1 && joinCandidates.front().edges.empty()) {
    summary.join = "on the route";
  } else if (JoinCandidatePicked()) {
    // The index counts from 0 and the text from 1, so index 1 reads "2".
    summary.join = std::to_string(joinPicked + 1);
  }
  if (summary.endPicked) {
    const FtgHoldCandidate* hold = build.ChosenHold();
    summary.end = hold ? hold->barLabel : "no hold";
  }
  return summary;
}
