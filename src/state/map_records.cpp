/*
 * Turns elements of the service's JSON into records and carries evaluation results from old
 * lead-on lines to reloaded ones. Both record readers fill a local value through the small member
 * readers and move it to the caller only as the last step, so a failure halfway never leaves a
 * half-filled record.
 */
#include "state/map_records.h"

#include <string>
#include <unordered_map>

#include "state/keys.h"

namespace {

using nlohmann::json;

// An absent key succeeds and leaves `out` alone, so the record's default survives. A key that is
// present with null is not text and fails.
bool ReadText(const json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ReadNumber(const json& object, const char* key, double& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

// Unlike the two readers above, an absent key fails here. Elements after the second are ignored.
bool ReadPoint(const json& object, const char* key, LatLon& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() < 2) return false;
  if (!(*it)[0].is_number() || !(*it)[1].is_number()) return false;
  out = {(*it)[0].get<double>(), (*it)[1].get<double>()};
  return true;
}

}  // namespace

bool ReadClaimEntry(const json& element, ClaimEntry& entry) {
  if (!element.is_object()) return false;
  ClaimEntry read;
  if (!ReadText(element, "icao", read.icao) || !ReadText(element, "runway", read.runway) ||
      !ReadText(element, "kind", read.kind) || !ReadText(element, "callsign", read.callsign)) {
    return false;
  }
  // ReadText accepts an absent member and leaves it empty, so this test is what makes the two
  // required.
  if (read.icao.empty() || read.runway.empty()) return false;
  entry = std::move(read);
  return true;
}

bool ReadRunwayGeometry(const json& element, RunwayGeometry& runway) {
  if (!element.is_object()) return false;
  RunwayGeometry read;
  const auto icao = element.find("icao");
  if (icao == element.end() || !icao->is_string()) return false;
  read.icao = icao->get<std::string>();
  if (!ReadPoint(element, "a", read.a) || !ReadPoint(element, "b", read.b)) return false;
  if (!ReadText(element, "name", read.name) || !ReadNumber(element, "width", read.width) ||
      !ReadNumber(element, "dispA", read.dispA) || !ReadNumber(element, "dispB", read.dispB)) {
    return false;
  }
  runway = std::move(read);
  return true;
}

void CarryOverLeadOnEvaluation(std::vector<LeadOnLine>& fresh, const std::vector<LeadOnLine>& old) {
  std::unordered_map<std::string, const LeadOnLine*> byKey;
  // When old lines share a key, emplace keeps the first. The pointers stay valid because `old` is
  // not changed here.
  for (const LeadOnLine& line : old) byKey.emplace(MakeCompositeKey(line.airport, line.id), &line);
  for (LeadOnLine& line : fresh) {
    const auto it = byKey.find(MakeCompositeKey(line.airport, line.id));
    if (it == byKey.end()) continue;
    line.evalOn = it->second->evalOn;
    line.evalCode = it->second->evalCode;
  }
}
