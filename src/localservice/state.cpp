/*
 * Builds the starting state from the airport data, then finds, marks as changed and dumps parts of
 * it. Each airport is filled once, in the ServiceState constructor; later news goes through
 * NoteLightingChanged, directly or by way of NoteAirportChanged. Nothing here takes the mutex, and
 * the Find functions return pointers into the state's own containers, so a pointer is good only
 * while the caller keeps the lock.
 */
#include "localservice/state.h"

#include "localservice/http_text.h"

namespace {

AirportState InitialAirportState(const AirportData& data) {
  AirportState airport;
  // Only the address is kept, so the AirportData given to the ServiceState constructor must
  // outlive the state and stay where it is.
  airport.data = &data;
  airport.mapRevision = data.mapRevision;
  airport.taxiNetwork = data.taxiNetwork;
  // Built from the network copied just above, so that assignment has to come first.
  airport.ftg = InitialFtgDocument(airport.taxiNetwork);
  // The JSON type decides where an entry goes: {"x": true} becomes a light, while {"x": 1} is
  // dropped without an error.
  for (const auto& [name, value] : data.initialStatus.items()) {
    if (name == "ihpOverride" && value.is_object()) {
      for (const auto& [id, forced] : value.items()) {
        if (forced.is_boolean()) airport.ihpOverride[id] = forced.get<bool>();
      }
    } else if (name == "inop" && value.is_array()) {
      for (const auto& item : value) {
        if (item.is_string()) airport.inop.insert(item.get<std::string>());
      }
    } else if (value.is_boolean()) {
      airport.lights[name] = value;
    }
  }
  // Adds to the names taken from the initial status; a name listed in both is held once, as inop
  // is a set.
  auto inop = data.holds.find("inop");
  if (inop != data.holds.end() && inop->is_array()) {
    for (const auto& item : *inop) {
      if (item.is_string()) airport.inop.insert(item.get<std::string>());
    }
  }
  auto lvp = data.holds.find("lvp");
  // A missing or non-boolean "lvp" means false; the type check must precede get, which throws on
  // another type.
  airport.lvp = lvp != data.holds.end() && lvp->is_boolean() && lvp->get<bool>();
  return airport;
}

}  // namespace

ServiceState::ServiceState(const std::vector<AirportData>& airportData) {
  // The code is stored as given, but FindAirport looks up its upper-case form, so the data must
  // carry upper-case codes. If two entries share a code, emplace keeps the first.
  for (const auto& data : airportData) airports.emplace(data.icao, InitialAirportState(data));
}

AirportState* FindAirport(ServiceState& state, const std::string& icao) {
  auto it = state.airports.find(UpperCase(icao));
  return it == state.airports.end() ? nullptr : &it->second;
}

void NoteLightingChanged(ServiceState& state, AirportState& airport) {
  ++airport.revision;
  // One condition variable serves all airports, so a waiter also wakes for news of another
  // airport; the revision, moved first, shows whose news it is.
  state.changed.notify_all();
}

void NoteAirportChanged(ServiceState& state, const std::string& icao) {
  if (AirportState* airport = FindAirport(state, icao)) NoteLightingChanged(state, *airport);
}

const Claim* FindClaim(const ServiceState& state, const std::string& icao,
                       const std::string& runway, const std::string& kind) {
  // Compares the code exactly, without the upper-casing FindAirport does. Adding or removing
  // claims can invalidate the returned pointer, as they live in a vector.
  for (const auto& claim : state.claims) {
    if (claim.icao == icao && claim.runway == runway && claim.kind == kind) return &claim;
  }
  return nullptr;
}

DeviceLink* FindLink(ServiceState& state, const std::string& code, bool byShortCode) {
  for (DeviceLink& link : state.links) {
    // The first match in starting order wins if two links share a code.
    if ((byShortCode ? link.shortCode : link.code) == code) return &link;
  }
  return nullptr;
}

nlohmann::json DumpServiceState(const ServiceState& state) {
  // Starts as an explicit object, since a default json value would dump as null rather than {}
  // when there are no airports.
  nlohmann::json airports = nlohmann::json::object();
  for (const auto& [icao, airport] : state.airports) {
    nlohmann::json overrides = nlohmann::json::object();
    for (const auto& [id, on] : airport.ihpOverride) overrides[id] = on;
    airports[icao] = {{"lights", airport.lights},
                      {"ihpOverride", overrides},
                      {"inop", airport.inop},
                      {"lvp", airport.lvp},
                      {"leadOffRows", airport.leadOffRows},
                      {"revision", airport.revision},
                      {"mapRev", airport.mapRevision},
                      {"ftg", airport.ftg},
                      {"ftgModel", DumpFtgModel(airport.ftgModel)}};
  }
  nlohmann::json claims = nlohmann::json::array();
  for (const auto& c : state.claims) {
    claims.push_back({{"icao", c.icao},
                      {"runway", c.runway},
                      {"kind", c.kind},
                      {"account", c.account},
                      {"callsign", c.callsign},
                      {"scope", c.scope}});
  }
  nlohmann::json tokens = nlohmann::json::object();
  for (const auto& [token, entry] : state.tokens) {
    tokens[token] = {{"callsign", entry.callsign}, {"account", entry.account}, {"state", entry.state}};
  }
  nlohmann::json links = nlohmann::json::array();
  for (const DeviceLink& link : state.links) {
    links.push_back({{"code", link.code},
                     {"short", link.shortCode},
                     {"label", link.label},
                     {"verdict", link.verdict},
                     {"token", link.token}});
  }
  return {{"airports", airports},
          {"claims", claims},
          {"tokens", tokens},
          {"links", links},
          {"config", state.config},
          {"configRev", state.configRevision},
          {"leadParams", state.leadParams},
          {"leadParamsRev", state.leadParamsRevision},
          {"pilots", {{"callsigns", state.pilotCallsigns}, {"ftgCapable", state.ftgCapableCallsigns}}},
          {"version", state.version},
          {"thlFrames", state.thlFrames},
          {"esStates", state.esStates},
          {"esStatePosts", state.esStatePosts},
          {"hideBars", state.hideBars},
          {"vacc", {{"announced", state.vaccAnnounced}, {"rev", state.vaccRevision}, {"document", state.vaccDocument}}},
          {"panel", DumpPanelState(state.panel)},
          {"ftgOperations", state.ftgOperations}};
}
