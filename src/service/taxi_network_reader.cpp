/*
 * Reads a taxi network document into a TaxiNetwork. Nodes are read before edges, because each edge
 * looks up its two end nodes for the first and last point of its line. Points off the earth and
 * unusable edges are left out and counted in the cleanup, which can describe its counts as text.
 * Some members of the wrong type are skipped, while others throw json::type_error and end the
 * whole read.
 */
#include "service/taxi_network_reader.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace {

using nlohmann::json;

// The pointer leads into `object` and holds only while that value lives unchanged.
const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// "a", "b", "name", "pubRev": a string when present; absent gives "".
std::string TextMember(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value ? value->get<std::string>() : std::string();
}

// Stricter than FlagOf: a member that is present must be a boolean, and a number or null throws.
bool BoolMember(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value ? value->get<bool>() : false;
}

// A boolean gives itself, a number true unless 0; anything else `other`.
bool FlagOf(const json* value, bool other) {
  // An absent member is false and does not take `other`, which is for a value present with another
  // type, null included.
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0.0;
  return other;
}

// A whole number of 32 bits, else nothing.
bool WholeNumber(const json& value, std::int32_t& out) {
  constexpr auto kLow = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHigh = std::numeric_limits<std::int32_t>::max();
  // Unsigned values are tested first because is_number_integer is true for them too. Read as a
  // signed 64-bit number, 18446744073709551615 would turn into -1 and pass the range check.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kHigh)) return false;
    out = static_cast<std::int32_t>(number);
    return true;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kLow || number > kHigh) return false;
    out = static_cast<std::int32_t>(number);
    return true;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The negated range test also refuses NaN, and it has to come before the cast, which is
    // undefined for values out of range. 7.0 gives 7, 7.5 gives nothing.
    if (!(number >= kLow && number <= kHigh) || std::trunc(number) != number) return false;
    out = static_cast<std::int32_t>(number);
    return true;
  }
  return false;
}

// Element 0 and 1 of an array of at least two elements as a point; false
// for anything else. A coordinate that is not a number throws.
bool ReadPoint(const json& value, LatLon& point, bool& onEarth) {
  if (!value.is_array() || value.size() < 2) return false;
  for (const json* coordinate : {&value[0], &value[1]}) {
    // The library would read a boolean as a number.
    if (!coordinate->is_number()) throw json::type_error::create(302, "a coordinate must be a number", coordinate);
  }
  point = LatLon{value[0].get<double>(), value[1].get<double>()};
  // The limits themselves still count as on the earth. A point beyond them is returned as read, so
  // that the callers can count it instead of skipping it as no point.
  onEarth = std::isfinite(point.lat) && std::isfinite(point.lon) && std::fabs(point.lat) <= 90.0 &&
            std::fabs(point.lon) <= 180.0;
  return true;
}

// Elements that are no strings are skipped, and the ids are not checked against the network's
// nodes.
void ReadNodeIds(const json& document, const char* key, std::unordered_set<std::string>& out) {
  const json* list = Member(document, key);
  if (!list || !list->is_array()) return;
  for (const json& element : *list) {
    if (element.is_string()) out.insert(element.get<std::string>());
  }
}

void ReadNodes(const json& document, TaxiNetwork& network, TaxiNetworkCleanup& cleanup) {
  const json* nodes = Member(document, "nodes");
  if (!nodes || !nodes->is_object()) return;
  for (const auto& [id, value] : nodes->items()) {
    LatLon point;
    bool onEarth = false;
    if (!ReadPoint(value, point, onEarth)) continue;
    if (!onEarth) {
      ++cleanup.badPositions;
      continue;
    }
    network.nodes.insert_or_assign(id, point);
  }
}

void ReadSceneryEdges(const json& document, TaxiNetwork& network) {
  const json* na = Member(document, "na");
  if (!na || !na->is_object()) return;
  for (const auto& [key, value] : na->items()) {
    if (!value.is_array()) continue;
    // The key gets its set even when no element qualifies, so a set in `na` can be empty.
    std::unordered_set<std::int32_t>& ids = network.na[key];
    for (const json& element : value) {
      std::int32_t id = 0;
      // Floats are refused first, since WholeNumber would take 7.0 as 7.
      if (!element.is_number_float() && WholeNumber(element, id)) ids.insert(id);
    }
  }
}

void ReadEdges(const json& document, TaxiNetwork& network, TaxiNetworkCleanup& cleanup) {
  const json* edges = Member(document, "edges");
  if (!edges || !edges->is_array()) return;
  std::unordered_set<std::int32_t> seen;
  for (const json& element : *edges) {
    if (!element.is_object()) throw json::type_error::create(302, "an edge must be an object", &element);
    TaxiEdge edge;
    if (const json* id = Member(element, "id")) {
      if (!id->is_number()) throw json::type_error::create(302, "an edge's \"id\" must be a number", id);
      // An id of 7.5 or one beyond 32 bits becomes -1, which the checks below count as an edge
      // without a usable id.
      if (!WholeNumber(*id, edge.id)) edge.id = -1;
    }
    edge.a = TextMember(element, "a");
    edge.b = TextMember(element, "b");
    edge.name = TextMember(element, "name");
    edge.rwy = BoolMember(element, "rwy");
    edge.cseg = FlagOf(Member(element, "cseg"), true);

    const auto a = network.nodes.find(edge.a);
    const auto b = network.nodes.find(edge.b);
    // An unknown end node gets a default point for now; the checks below drop such an edge before
    // it reaches the network.
    edge.points.push_back(a != network.nodes.end() ? a->second : LatLon{});
    if (const json* shape = Member(element, "shape"); shape && shape->is_array()) {
      for (const json& value : *shape) {
        LatLon point;
        bool onEarth = false;
        if (!ReadPoint(value, point, onEarth)) continue;
        // A point off the earth would send the greens across it; the edge
        // keeps the rest of its shape.
        if (onEarth) {
          edge.points.push_back(point);
        } else {
          ++cleanup.badPositions;
        }
      }
    }
    edge.points.push_back(b != network.nodes.end() ? b->second : LatLon{});
    // The order decides which count a bad edge goes to: one that lacks both a usable id and a node
    // counts once, under the id. An id enters `seen` only after both nodes were found, so an edge
    // dropped for a missing node does not block a later one with the same id.
    if (edge.id < 0) {
      ++cleanup.edgesWithoutId;
    } else if (a == network.nodes.end() || b == network.nodes.end()) {
      ++cleanup.edgesWithoutNode;
    } else if (!seen.insert(edge.id).second) {
      ++cleanup.repeatedIds;
    } else {
      network.edges.push_back(std::move(edge));
    }
  }
}

}  // namespace

std::string TaxiNetworkCleanup::Describe() const {
  std::string text;
  // A count of zero adds nothing, so the text is empty when nothing was counted. Two edges without
  // an id and one bad point give "2 edge(s) without a usable id, 1 point(s) off the earth".
  const auto add = [&text](int count, const char* what) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + what;
  };
  add(edgesWithoutId, " edge(s) without a usable id");
  add(edgesWithoutNode, " edge(s) naming a node the network lacks");
  add(repeatedIds, " edge(s) repeating an earlier id");
  add(badPositions, " point(s) off the earth");
  return text;
}

TaxiNetwork ReadTaxiNetwork(const nlohmann::json& document, std::int64_t receivedAt, TaxiNetworkCleanup& cleanup) {
  if (!document.is_object()) throw json::type_error::create(302, "the network must be an object", &document);
  TaxiNetwork network;
  network.receivedAt = receivedAt;
  network.available = BoolMember(document, "available");
  network.pubRev = TextMember(document, "pubRev");
  // A "geom" or "geomRev" of another type is ignored, while a "pubRev" that is no string throws.
  if (const json* geom = Member(document, "geom"); geom && geom->is_string()) network.geom = geom->get<std::string>();
  if (const json* rev = Member(document, "geomRev"); rev && rev->is_string()) network.geomRev = rev->get<std::string>();
  network.esFrame = network.geom == "revadirid";
  network.esStale = FlagOf(Member(document, "esStale"), false);
  // An unavailable network keeps the members read so far and has no nodes or edges; faulty ones in
  // the document cannot throw then.
  if (!network.available) return network;

  ReadNodes(document, network, cleanup);
  ReadNodeIds(document, "holdNodes", network.holdNodes);
  ReadNodeIds(document, "hiddenNodes", network.hiddenNodes);
  ReadSceneryEdges(document, network);
  ReadEdges(document, network, cleanup);
  return network;
}
