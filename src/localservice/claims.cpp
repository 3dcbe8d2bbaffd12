/*
 * Keeps the list of runway claims in the service state and builds the JSON documents drawn from
 * it. TakeClaim looks for a holder before it adds a claim, so claims that enter through it never
 * repeat an airport, runway and kind; FindClaimOf can therefore stop at the first match. Each
 * change to the list is reported per airport through NoteAirportChanged, while the document
 * builders only read.
 */
#include "localservice/claims.h"

#include <algorithm>
#include <set>

namespace {

using nlohmann::json;

// The pointer goes into state.claims itself: it is good for editing the claim in place, but not
// after the list has grown or lost an element.
Claim* FindClaimOf(ServiceState& state, const std::string& icao, const std::string& runway,
                   const std::string& kind) {
  for (Claim& claim : state.claims) {
    if (claim.icao == icao && claim.runway == runway && claim.kind == kind) return &claim;
  }
  return nullptr;
}

json HolderEntry(const Claim* claim, const std::string& account) {
  json entry = json::object();
  if (!claim) return entry;
  entry["callsign"] = claim->callsign;
  entry["mine"] = claim->account == account;
  return entry;
}

}  // namespace

bool IsClaimKind(const std::string& kind) { return kind == "bar" || kind == "thl" || kind == "rel"; }

bool TakeClaim(ServiceState& state, const Claim& claim, std::string& holder) {
  Claim* held = FindClaimOf(state, claim.icao, claim.runway, claim.kind);
  if (held && held->account != claim.account) {
    holder = held->callsign;
    return false;
  }
  if (held) {
    held->callsign = claim.callsign;
    held->scope = claim.scope;
  } else {
    state.claims.push_back(claim);
  }
  // Reached by a renewal too, even when neither callsign nor scope differs from before.
  NoteAirportChanged(state, claim.icao);
  return true;
}

bool ReleaseClaim(ServiceState& state, const std::string& icao, const std::string& runway,
                  const std::string& kind, const std::string& account, std::string& holder) {
  const Claim* held = FindClaimOf(state, icao, runway, kind);
  if (!held) return true;
  if (held->account != account) {
    holder = held->callsign;
    return false;
  }
  // The distance from data() is the claim's index, which erase needs as an iterator. `held` must
  // not be used after this.
  state.claims.erase(state.claims.begin() + (held - state.claims.data()));
  NoteAirportChanged(state, icao);
  return true;
}

std::size_t ReleaseAccountClaims(ServiceState& state, const std::string& account, const std::string& scope) {
  std::set<std::string> airports;
  const std::size_t released = std::erase_if(state.claims, [&](const Claim& c) {
    const bool goes = c.account == account && (scope.empty() || c.scope.empty() || c.scope == scope);
    // Gathered in a set so that an airport losing three claims is noted once, and only after the
    // list has its final content.
    if (goes) airports.insert(c.icao);
    return goes;
  });
  for (const std::string& icao : airports) NoteAirportChanged(state, icao);
  return released;
}

json BuildOwnershipDocument(const ServiceState& state, const AirportState& airport, const std::string& account) {
  const std::string& icao = airport.data->icao;
  std::set<std::string> runways;
  for (const auto& [name, light] : airport.data->lights) runways.insert(light.runways.begin(), light.runways.end());
  for (const Claim& claim : state.claims) {
    if (claim.icao == icao) runways.insert(claim.runway);
  }
  json document = json::object();
  for (const std::string& runway : runways) {
    // The bar claim's members sit directly in the runway's entry, which is written as {} when the
    // bar is free; "thl" and "rel" are nested in it and left out when free.
    json entry = HolderEntry(FindClaim(state, icao, runway, "bar"), account);
    for (const char* kind : {"thl", "rel"}) {
      if (const Claim* claim = FindClaim(state, icao, runway, kind)) entry[kind] = HolderEntry(claim, account);
    }
    document[runway] = std::move(entry);
  }
  return document;
}

json BuildClaimList(const ServiceState& state, const std::string& account) {
  json claims = json::array();
  std::set<std::string> airports;
  for (const Claim& claim : state.claims) {
    if (claim.account != account) continue;
    claims.push_back({{"icao", claim.icao}, {"runway", claim.runway}, {"kind", claim.kind},
                      {"callsign", claim.callsign}});
    airports.insert(claim.icao);
  }
  json runways = json::array();
  for (const std::string& icao : airports) {
    const auto airport = state.airports.find(icao);
    if (airport == state.airports.end()) continue;
    // With exceptions switched off, text that does not parse gives a discarded value, which
    // is_object() rejects below. Bad geometry at one airport thus costs only its own runways, not
    // the whole reply.
    const json data = json::parse(airport->second.data->runwaysText, nullptr, false);
    if (!data.is_object() || !data.contains("runways") || !data["runways"].is_array()) continue;
    // Taken by value: each runway gets an "icao" member and is then moved into the result, while
    // `data` stays const.
    for (json runway : data["runways"]) {
      if (!runway.is_object()) continue;
      runway["icao"] = icao;
      runways.push_back(std::move(runway));
    }
  }
  return {{"claims", std::move(claims)}, {"runways", std::move(runways)}};
}

json BuildFieldLvp(const ServiceState& state) {
  json field = json::object();
  for (const auto& [icao, airport] : state.airports) field[icao] = airport.lvp;
  return field;
}

bool HoldsBarClaimAt(const ServiceState& state, const std::string& icao, const std::string& account) {
  return std::any_of(state.claims.begin(), state.claims.end(), [&](const Claim& c) {
    return c.icao == icao && c.kind == "bar" && c.account == account;
  });
}
