/*
 * Overwrites just the plan fields that the patch has set; a set but empty text clears a field, and
 * groundState is left alone.
 */
#include "sim/scenario_records.h"

void ApplyFlightPlanPatch(FlightPlanSpec& plan, const FlightPlanPatch& patch) {
  if (patch.origin) plan.origin = *patch.origin;
  if (patch.destination) plan.destination = *patch.destination;
  if (patch.aircraftType) plan.aircraftType = *patch.aircraftType;
  if (patch.wake) plan.wake = *patch.wake;
  if (patch.departureRunway) plan.departureRunway = *patch.departureRunway;
  if (patch.arrivalRunway) plan.arrivalRunway = *patch.arrivalRunway;
}
