/*
 * Turns an airport's live lighting state into the documents served, and carries out light switches
 * in two passes. The check looks up each name and stops at the first refusal; the second pass then
 * writes to `lights` or `ihpOverride` and notes the change. It must follow the check under the
 * same hold of stateMutex, or the state may have moved on in between. The map document is cached
 * as text with its tag and rebuilt only while `holdsStale` is set, so code that changes something
 * the document shows must set that flag.
 */
#include "localservice/light_status.h"

#include <set>

#include "localservice/http_text.h"

namespace {

// The claim kind a light is checked against. Kinds other than Rel and Thl, IHP included, go by the
// "bar" claim.
const char* ClaimKindOf(LightKind kind) {
  switch (kind) {
    case LightKind::Rel:
      return "rel";
    case LightKind::Thl:
      return "thl";
    default:
      return "bar";
  }
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// THL lights are named by the automation, not by the map: any "THL-" name is one.
bool LookUpLight(const AirportState& airport, const std::string& name, LightInfo& info) {
  // The map's own entry comes first, so a mapped light whose name starts with "THL-" keeps its
  // mapped kind and runways.
  auto it = airport.data->lights.find(name);
  if (it != airport.data->lights.end()) {
    info = it->second;
    return true;
  }
  // The size test refuses the bare prefix; "THL-A1" passes and yields "A1".
  if (StartsWith(name, "THL-") && name.size() > 4) {
    info = LightInfo{LightKind::Thl, name.substr(4), {}};
    return true;
  }
  return false;
}

// An IHP can be listed as out of service by its light name or by its bare item id, so both are
// tried.
bool IsOutOfService(const AirportState& airport, const std::string& name, const LightInfo& info) {
  if (airport.inop.count(name)) return true;
  return info.kind == LightKind::Ihp && airport.inop.count(info.itemId);
}

}  // namespace

nlohmann::json BuildLightStatusDocument(const AirportState& airport) {
  nlohmann::json document = airport.lights;
  nlohmann::json overrides = nlohmann::json::object();
  for (const auto& [id, on] : airport.ihpOverride) {
    overrides[id] = on;
    // Written over the copy of `lights`, so the override wins over a value stored under the same
    // name.
    document["IHP-" + id] = on;
  }
  document["ihpOverride"] = std::move(overrides);
  document["inop"] = airport.inop;
  document["mapRev"] = airport.mapRevision;
  return document;
}

namespace {

// The map's "leadOff" (the inhibited lead-off rows) with the switches made
// since: the stored list in its order without the rows switched on, then
// the rows switched off that it lacks.
nlohmann::json ServedLeadOffList(const AirportState& airport) {
  // Example: stored ["A","B","A"] with B switched to false and C to true gives ["A","C"]. B is
  // skipped, the second A is already in `listed`, and C is added by the second loop.
  nlohmann::json list = nlohmann::json::array();
  std::set<std::string> listed;
  if (auto stored = airport.data->holds.find("leadOff"); stored != airport.data->holds.end() && stored->is_array()) {
    for (const auto& id : *stored) {
      if (!id.is_string()) continue;
      const auto switched = airport.leadOffRows.find(id.get<std::string>());
      if (switched != airport.leadOffRows.end() && !switched->second) continue;
      if (listed.insert(id.get<std::string>()).second) list.push_back(id);
    }
  }
  for (const auto& [id, inhibited] : airport.leadOffRows) {
    if (inhibited && listed.insert(id).second) list.push_back(id);
  }
  return list;
}

}  // namespace

const std::string& ServedHoldsText(AirportState& airport) {
  if (airport.holdsStale) {
    nlohmann::json document = airport.data->holds;
    // A map without "leadOff" gets the key only once a row has been switched.
    if (document.contains("leadOff") || !airport.leadOffRows.empty()) document["leadOff"] = ServedLeadOffList(airport);
    document["lvp"] = airport.lvp;
    document["inop"] = airport.inop;
    if (!airport.mapRevision.empty()) document["mapRev"] = airport.mapRevision;
    airport.holdsText = DumpJson(document);
    airport.holdsEtag = EntityTagOf(airport.holdsText);
    airport.holdsStale = false;
  }
  return airport.holdsText;
}

const std::string& ServedHoldsEtag(AirportState& airport) {
  // Called for its rebuild, so that the tag belongs to the current text. The reference returned is
  // to a member that the next rebuild overwrites.
  ServedHoldsText(airport);
  return airport.holdsEtag;
}

SwitchVerdict CheckLightSwitches(const ServiceState& state, const AirportState& airport,
                                 const std::vector<LightSwitch>& switches,
                                 const std::string& account) {
  if (switches.empty()) return {400, "no light to switch"};
  for (const auto& s : switches) {
    LightInfo info;
    if (!LookUpLight(airport, s.name, info)) return {404, "unknown light: " + s.name};
    // Null is accepted for an IHP only, where it removes the override.
    const bool automatic = s.value.is_null() && info.kind == LightKind::Ihp;
    if (!s.value.is_boolean() && !automatic) {
      return {400, "\"" + s.name + "\" needs true or false" +
                       std::string(info.kind == LightKind::Ihp ? " (or null)" : "")};
    }
    if (IsOutOfService(airport, s.name, info)) return {409, "out of service (INOP)"};
    for (const auto& runway : info.runways) {
      const Claim* claim = FindClaim(state, airport.data->icao, runway, ClaimKindOf(info.kind));
      // An unclaimed runway lets the switch pass; only a claim held by another account refuses it.
      if (claim && claim->account != account) return {403, "runway not claimed"};
    }
  }
  return {};
}

void ApplyLightSwitches(ServiceState& state, AirportState& airport,
                        const std::vector<LightSwitch>& switches) {
  for (const auto& s : switches) {
    LightInfo info;
    if (!LookUpLight(airport, s.name, info)) continue;
    if (info.kind == LightKind::Ihp) {
      if (s.value.is_boolean()) {
        airport.ihpOverride[info.itemId] = s.value.get<bool>();
      } else {
        airport.ihpOverride.erase(info.itemId);
      }
      continue;
    }
    // get<bool> throws on null. The check lets null through only for an IHP, which has already
    // been handled above.
    const bool on = s.value.get<bool>();
    airport.lights[s.name] = on;
    // An empty link means the bar stands alone; without this test, unlinked bars would match one
    // another and switch together.
    if (info.kind != LightKind::Bar || info.link.empty()) continue;
    // Links are followed one step, for each switch in turn, so later switches win: with A and B
    // linked and in service, A true and then B false leaves both off.
    for (const auto& [name, other] : airport.data->lights) {
      if (other.kind == LightKind::Bar && name != s.name && other.link == info.link &&
          !other.noEntry && !airport.inop.count(name)) {
        airport.lights[name] = on;
      }
    }
  }
  NoteLightingChanged(state, airport);
}
