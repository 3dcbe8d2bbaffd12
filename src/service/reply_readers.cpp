/*
 * Turns the service's JSON replies into plain values, testing the type of a member before
 * converting it, so a wrong shape ends in an empty or unchanged result. Some readers take a
 * document that is already parsed; the ones that take a body parse it first with ParseOutsideJson.
 * ReadInopKeys and ReadEsView add to tables the caller owns, under keys made of airport and name,
 * so one table can gather several airports. Nothing is kept between calls, and only
 * IsActiveAirport reads shared state.
 */
#include "service/reply_readers.h"

#include <set>

#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/outside_json.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

// The object's member `key` when the object is an object holding it.
const json* Member(const json& object, const std::string& key) {
  // The returned pointer points into `object`, so it must not outlive the document.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The size is tested before at(), which throws past the end. Further elements are ignored, so
// [50.1, 8.6, 3] passes.
bool IsPair(const json& element) {
  return element.is_array() && element.size() >= 2 && element.at(0).is_number() && element.at(1).is_number();
}

// "stale": a non-zero integer or true. Anything else (a float, a text) does
// not count.
bool IsStaleMark(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // is_number_integer() is also true for unsigned numbers, so this test comes first and each value
  // is read in its own type.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  return false;
}

}  // namespace

bool IsActiveAirport(const std::string& airport) {
  const std::string wanted = NormalizeIcao(airport);
  for (const std::string& active : activeAirports) {
    if (NormalizeIcao(active) == wanted) return true;
  }
  return false;
}

void ReadRangedNumber(const json& object, double& target, const std::string& key, double lower, double upper) {
  const json* value = Member(object, key);
  if (!value || !value->is_number()) return;
  const double number = value->get<double>();
  // Both bounds count as inside. A number outside is dropped, not clamped: with 0 to 10, a 12
  // leaves `target` as it was.
  if (number >= lower && number <= upper) target = number;
}

double ReadNonNegativeNumber(const json& object, const std::string& key) {
  const json* value = Member(object, key);
  if (!value || !value->is_number()) return -1.0;
  const double number = value->get<double>();
  // -1 stands for "no value", which keeps 0 a usable reading.
  return number >= 0.0 ? number : -1.0;
}

std::vector<LatLon> ReadPointList(const json& value) {
  std::vector<LatLon> points;
  if (!value.is_array() || value.size() < 2) return points;
  points.reserve(value.size());
  for (const json& element : value) {
    // One bad element voids the whole list. Skipping it instead would join its two neighbours by a
    // line the service never sent.
    if (!IsPair(element)) return {};
    points.push_back({element.at(0).get<double>(), element.at(1).get<double>()});
  }
  return points;
}

bool ReadLatLon(const json& value, LatLon& point) {
  if (value.is_array()) {
    if (!IsPair(value)) return false;
    point = {value.at(0).get<double>(), value.at(1).get<double>()};
    return true;
  }
  const json* lat = Member(value, "lat");
  const json* lon = Member(value, "lon");
  // Both coordinates are checked before `point` is written, so a half-filled point cannot come out
  // of a failure.
  if (!lat || !lon || !lat->is_number() || !lon->is_number()) return false;
  point = {lat->get<double>(), lon->get<double>()};
  return true;
}

void ReadInopKeys(std::unordered_set<std::string>& target, const json& document, const std::string& airport) {
  std::set<std::string> names;
  ReadInopNames(document, names);
  // Names are only added; keys already in `target` from other documents or airports stay.
  for (const std::string& name : names) target.insert(MakeCompositeKey(airport, name));
}

void ReadEsView(EsViewTables& tables, const json& document, const std::string& airport) {
  const json* view = Member(document, "esView");
  if (!view || !view->is_object()) return;
  // The mark does not end the reading: a stale view still delivers its points and leads below.
  if (const json* stale = Member(*view, "stale"); stale && IsStaleMark(*stale)) {
    tables.staleAirports.insert(airport);
  }
  if (const json* ids = Member(*view, "ids"); ids && ids->is_object()) {
    for (const auto& [name, value] : ids->items()) {
      std::vector<LatLon> points = ReadPointList(value);
      // An unusable list is skipped, so an entry stored earlier under the same key survives it.
      if (!points.empty()) tables.idPoints[MakeCompositeKey(airport, name)] = std::move(points);
    }
  }
  if (const json* leads = Member(*view, "lead"); leads && leads->is_object()) {
    for (const auto& [name, value] : leads->items()) {
      EsViewLead lead;
      if (value.is_object()) {
        const json* pts = Member(value, "pts");
        // A lead without "pts" is skipped alone; the loop goes on with the others.
        if (!pts) continue;
        lead.points = ReadPointList(*pts);
        lead.s1 = ReadNonNegativeNumber(value, "s1");
        lead.s2 = ReadNonNegativeNumber(value, "s2");
      } else {
        // The bare list form carries no s1 or s2, so both keep their -1.
        lead.points = ReadPointList(value);
      }
      if (!lead.points.empty()) tables.leads[MakeCompositeKey(airport, name)] = std::move(lead);
    }
  }
}

// ---------------------------------------------------------------- small answers

std::optional<json> ParseReply(const std::string& body) {
  json document = ParseOutsideJson(body);
  // Only a failed parse gives nothing. The body "null" is valid JSON and comes back as a null
  // document, so callers still have to check the type.
  if (document.is_discarded()) return std::nullopt;
  return document;
}

std::string ReplyErrorText(const std::string& body) {
  const std::optional<json> document = ParseReply(body);
  if (!document || !document->is_object()) return "";
  const auto error = document->find("error");
  // Shown in the chat and the log: without control bytes and capped.
  return error != document->end() && error->is_string() ? CleanServiceText(error->get_ref<const std::string&>()) : "";
}

std::string DescribePostFailure(int status, const std::string& error) {
  if (status == 0) return "no answer";
  std::string text = "HTTP " + std::to_string(status);
  // A 2xx status here means that the caller did not accept the answer itself, so `error` is left
  // out of the text.
  if (status >= 200 && status < 300) return text + ", not the service's answer";
  return error.empty() ? text : text + ": " + error;
}

bool ReadVersionAnswer(const std::string& body, std::string& version, std::string& problem) {
  const json reply = ParseOutsideJson(body);
  // A body that does not parse is no object either, so this one test covers both cases. `version`
  // is still untouched at this point.
  if (!reply.is_object()) {
    problem = "the answer is not a JSON object";
    return false;
  }
  // Cleared before the lookup, so an object without "version" gives "" and not the caller's old
  // text.
  version.clear();
  if (const auto member = reply.find("version"); member != reply.end()) {
    if (!member->is_string()) {
      problem = "\"version\" is not a text";
      return false;
    }
    version = member->get<std::string>();
  }
  return true;
}

std::optional<std::map<std::string, bool>> ReadFieldLvp(const std::string& body) {
  const json document = ParseOutsideJson(body);
  if (!document.is_object()) return std::nullopt;
  const auto field = document.find("lvpField");
  if (field == document.end() || !field->is_object()) return std::nullopt;
  std::map<std::string, bool> states;
  for (const auto& [airport, on] : field->items()) {
    // A key that is no airport code is neither kept nor shown.
    if (on.is_boolean() && IsPlausibleAirportCode(airport)) states[airport] = on.get<bool>();
  }
  // An empty map means that the service sent the object without usable entries, unlike nullopt,
  // where there was no such object.
  return states;
}

std::optional<bool> ReadHideBars(const json& reply) {
  // For a reply that is no object, end() stands in for a failed lookup, so the next test covers
  // both cases.
  const auto member = reply.is_object() ? reply.find("hideBars") : reply.end();
  if (member == reply.end() || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

std::optional<std::string> ReadAnnouncedVaccRevision(const json& reply) {
  const auto rev = reply.is_object() ? reply.find("vaccRev") : reply.end();
  // A missing or non-text revision gives nothing, which the caller can tell from an empty text.
  if (rev == reply.end() || !rev->is_string()) return std::nullopt;
  return rev->get<std::string>();
}
