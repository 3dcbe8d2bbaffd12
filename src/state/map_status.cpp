/*
 * Checks the service's light-status and runway-data documents before they are used, keeps the
 * accepted status documents per airport, and answers questions about revisions and age. A received
 * body goes through StoreMapStatus, which parses it, runs the shape check and caches it;
 * GetMapRevision then reads from that cache. The runway revision lookups share one convention: 0
 * stands for no installed data, and as a requested revision it matches whatever is installed.
 */
#include "state/map_status.h"

#include "state/keys.h"
#include "state/shared_state.h"
#include "util/outside_json.h"

namespace {

// Iterating a JSON object this way yields its values, so the names are not examined. An empty
// array or object passes.
bool IsValidInop(const nlohmann::json& inop) {
  if (inop.is_array()) {
    for (const auto& element : inop) {
      if (!element.is_string()) return false;
    }
    return true;
  }
  if (inop.is_object()) {
    for (const auto& member : inop) {
      if (!member.is_boolean()) return false;
    }
    return true;
  }
  return false;
}

bool IsEndPoint(const nlohmann::json& runway, const char* key) {
  const auto end = runway.find(key);
  return end != runway.end() && end->is_array() && end->size() >= 2 && (*end)[0].is_number() &&
         (*end)[1].is_number();
}

// Takes the type test as a member pointer, so one helper serves both text and number members. A
// present null fails either test.
bool IsOptional(const nlohmann::json& object, const char* key, bool (nlohmann::json::*isType)() const noexcept) {
  const auto member = object.find(key);
  return member == object.end() || ((*member).*isType)();
}

}  // namespace

void ReadInopNames(const nlohmann::json& document, std::set<std::string>& names) {
  if (!document.is_object()) return;
  auto inop = document.find("inop");
  if (inop == document.end()) return;
  if (inop->is_array()) {
    for (const auto& element : *inop) {
      if (element.is_string()) names.insert(element.get<std::string>());
    }
  } else if (inop->is_object()) {
    for (const auto& [name, value] : inop->items()) {
      // More lenient than IsValidInop: a value that is not a boolean counts as out of service, and
      // only an explicit false leaves the name out.
      if (!value.is_boolean() || value.get<bool>()) names.insert(name);
    }
  }
}

bool ParseMapStatus(const nlohmann::json& document, const std::unordered_set<std::string>& knownNames) {
  if (!document.is_object()) return false;
  for (const auto& [name, value] : document.items()) {
    if (name == "mapRev") {
      if (!value.is_string()) return false;
    } else if (name == "inop") {
      if (!IsValidInop(value)) return false;
    } else if (knownNames.count(name) && !value.is_boolean()) {
      return false;
    }
  }
  return true;
}

bool StoreMapStatus(LightKeySets& cache, const std::string& airport, bool received, const std::string& body) {
  // The old entries go before the body is looked at, so a failed read cannot leave an outdated
  // document behind. A read time stored in `readBegan` before this call is lost; `waiting` is
  // kept.
  cache.documents.erase(airport);
  cache.readBegan.erase(airport);
  cache.applied.erase(airport);
  if (!received) return false;
  nlohmann::json document = ParseOutsideJson(body);
  // With no known names given, only "mapRev" and "inop" are checked here; a light member of the
  // wrong type still gets into the cache.
  if (document.is_discarded() || !ParseMapStatus(document, {})) return false;
  cache.documents[airport] = std::move(document);
  return true;
}

std::string GetMapRevision(const LightKeySets& cache, const std::string& airport) {
  auto it = cache.documents.find(airport);
  if (it == cache.documents.end() || !it->second.is_object()) return "";
  auto revision = it->second.find("mapRev");
  return revision != it->second.end() && revision->is_string() ? revision->get<std::string>() : "";
}

bool HasFreshLightStatus(const std::map<std::string, double>& stamps, const std::string& airport, double now) {
  auto it = stamps.find(NormalizeIcao(airport));
  if (it == stamps.end()) return false;
  const double age = now - it->second;
  // With now = 100, a stamp of 70 gives age 30 and is fresh, 69 gives 31 and is stale, and 101
  // gives -1 and is rejected.
  return age >= 0.0 && age <= 30.0;
}

bool ParseRunwayData(const nlohmann::json& document) {
  if (!document.is_object()) return false;
  const auto runways = document.find("runways");
  if (runways == document.end() || !runways->is_array()) return false;
  if (!IsOptional(document, "elevFt", &nlohmann::json::is_number)) return false;
  for (const auto& runway : *runways) {
    if (!runway.is_object() || !IsEndPoint(runway, "a") || !IsEndPoint(runway, "b")) return false;
    if (!IsOptional(runway, "name", &nlohmann::json::is_string)) return false;
    for (const char* key : {"width", "dispA", "dispB"}) {
      if (!IsOptional(runway, key, &nlohmann::json::is_number)) return false;
    }
  }
  return true;
}

std::uint64_t GetRunwayDataRevision(const std::map<std::string, std::uint64_t>& revisions,
                                    const std::string& airport) {
  const auto it = revisions.find(NormalizeIcao(airport));
  return it == revisions.end() ? 0 : it->second;
}

bool RunwayDataMatches(const std::map<std::string, std::uint64_t>& revisions, const std::string& airport,
                       std::uint64_t revision) {
  const std::uint64_t installed = GetRunwayDataRevision(revisions, airport);
  // With revision 7 installed, 0 and 7 match and 6 does not. With nothing installed even 0 fails,
  // which is why `installed` is tested first.
  return installed != 0 && (revision == 0 || revision == installed);
}

std::uint64_t GetRunwayRevision(const std::string& airport, const std::string& runway) {
  // This key uses the airport exactly as passed, while the fallback normalises it, so an alias can
  // miss the runway's own entry and get the airport's revision.
  const auto it = runwayRevisions.find(airport + "|" + runway);
  return it != runwayRevisions.end() ? it->second : GetRunwayDataRevision(runwayDataRevisions, airport);
}
