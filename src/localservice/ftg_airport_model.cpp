/*
 * Builds the JSON side of an airport's FTG data: the state document it starts with, and a dump of
 * the records kept beside that document. Both revisions pass through RevisionOf, so a network
 * without revision texts shows null for them rather than "".
 */
#include "localservice/ftg_airport_model.h"

#include "localservice/airport_data.h"

using nlohmann::json;

json RevisionOf(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json InitialFtgDocument(const PublishedTaxiNetwork& network) {
  // Lists and tables start out empty but present, so a reader can tell "no flights" from a missing
  // member.
  return {{"available", true},
          {"rev", RevisionOf(network.pubRev)},
          {"esGeom", RevisionOf(network.geomRev)},
          {"sessions", json::object()},
          {"atcs", json::array()},
          {"requests", json::array()},
          {"active", json::array()},
          {"declined", json::array()},
          {"reqBy", json::object()},
          {"greens", json::object()},
          {"routes", json::object()},
          {"ends", json::object()}};
}

json DumpFtgModel(const FtgAirportModel& model) {
  json windows = json::object();
  for (const auto& [callsign, window] : model.windows) {
    windows[callsign] = {{"s0", window.s0}, {"s1", window.s1}, {"holdBar", window.holdBar}};
  }
  json switches = json::object();
  // JSON member names are strings, so edge 12 appears as "12".
  for (const auto& [id, on] : model.greenSwitches) switches[std::to_string(id)] = on;
  return {{"requestMode", model.requestMode}, {"windows", windows}, {"greenSwitches", switches}};
}
