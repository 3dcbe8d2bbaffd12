// Turns a movement into a route over the airport: the taxi network's
// shortest way (taxi_graph.h) between the stand, the runway and the gate,
// the runway geometry for line-up, take-off, approach and roll-out, the holds
// short of every runway the way enters, and a push-back from a stand.
#pragma once

#include <optional>
#include <string>

#include "sim/aircraft_performance.h"
#include "sim/airport_ground.h"
#include "sim/movement.h"
#include "sim/route.h"

// How far beyond a runway's edge (and ends) its strip reaches: an aircraft
// closer than this is on the runway; the hold before it is where it waits.
inline constexpr double kRunwayStripMargin = 15;

// The route of `movement` at `ground`. `runway` is the runway end it takes
// off from or lands on ("" for crossings and taxiing, or a runway to cross);
// `runwayPath` names where that came from, for messages. Throws InputError
// naming the movement when a place, a runway or a way is missing.
Route PlanMovement(const AirportGround& ground, const MovementSpec& movement, const std::string& runway,
                   const std::string& runwayPath, const Performance& performance);

// A departure's new route to `runway` from the first network node at or
// ahead of `s`, the route up to there kept. Nothing when the aircraft is past
// the hold short of its runway already or no way leads to the new one.
std::optional<Route> ReplanDeparture(const AirportGround& ground, const Route& route, double s,
                                     const std::string& runway);
