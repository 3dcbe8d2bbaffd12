/*
 * Builds the ground model of one airport from sector data and a taxi network, and answers lookups
 * on it. The origin is settled first, because runways and taxi graph are placed through the same
 * local frame. The lookups return null when nothing matches, otherwise a pointer into the model
 * itself, valid only while its lists stay unchanged.
 */
#include "sim/airport_ground.h"

#include <cmath>

const RunwayDirection* AirportGround::Direction(const std::string& designator) const {
  for (const RunwayDirection& d : directions)
    if (d.designator == designator) return &d;
  return nullptr;
}

const RunwayDirection* AirportGround::RunwayAt(Vec2 p, double margin) const {
  // Both directions of a runway cover the same strip, so the one listed first is returned.
  for (const RunwayDirection& d : directions) {
    const double along = d.AlongOf(p);
    if (along >= -margin && along <= d.length + margin && std::abs(d.OffsetOf(p)) <= d.halfWidth + margin)
      return &d;
  }
  return nullptr;
}

const SectorGate* AirportGround::Gate(const std::string& name) const {
  for (const SectorGate& gate : gates)
    if (gate.name == name) return &gate;
  return nullptr;
}

AirportGround BuildAirportGround(const Sector& sector, const std::string& icao, const nlohmann::json& taxinet) {
  AirportGround ground;
  ground.icao = icao;
  const SectorAirport* airport = nullptr;
  for (const SectorAirport& a : sector.airports)
    if (a.icao == icao) airport = &a;
  LatLon origin;
  if (airport) {
    ground.elevationFt = airport->elevationFt;
    ground.gates = airport->gates;
    if (airport->hasPosition) origin = airport->position;
  }
  // Without a position for the airport, the first end of its first listed runway becomes the
  // origin.
  bool placed = airport && airport->hasPosition;
  for (const SectorRunway& runway : sector.runways) {
    if (runway.airport != icao) continue;
    if (!placed) {
      origin = runway.ends[0].position;
      placed = true;
    }
  }
  ground.frame = LocalFrame(origin.lat, origin.lon);

  for (const SectorRunway& runway : sector.runways) {
    if (runway.airport != icao) continue;
    const Vec2 a = ground.frame.ToLocal(runway.ends[0].position.lat, runway.ends[0].position.lon);
    const Vec2 b = ground.frame.ToLocal(runway.ends[1].position.lat, runway.ends[1].position.lon);
    const double length = Distance(a, b);
    // The length divides the direction vector below, so coinciding ends must not get through.
    if (length < 1) continue;
    for (int end = 0; end < 2; ++end) {
      RunwayDirection d;
      d.designator = runway.ends[end].designator;
      d.runway = runway.name;
      d.start = end == 0 ? a : b;
      // A unit vector towards the other end: with a at (0, 0) and b at (0, 2000), end 0 gets (0,
      // 1) and end 1, starting at b, gets (0, -1).
      d.dir = ((end == 0 ? b : a) - d.start) * (1.0 / length);
      d.length = length;
      d.threshold = runway.ends[end].displacedMetres;
      d.halfWidth = runway.widthMetres / 2;
      ground.directions.push_back(d);
    }
  }
  ground.graph = ReadTaxiNetwork(taxinet, ground.frame, &ground.notes);
  return ground;
}
