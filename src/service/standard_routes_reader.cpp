#include "service/standard_routes_reader.h"

#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "state/keys.h"
#include "util/outside_json.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

constexpr const char* kDefaultWhy = "the map moved under it - redraw it in the route editor";

// A text member: present, it must be a string (else the list does not parse).
std::string Text(const json& object, const char* key, const char* fallback) {
  const auto it = object.find(key);
  return it == object.end() ? std::string(fallback) : it->get<std::string>();
}

// "id": a number (a fraction is cut off) or a boolean (0 or 1); anything
// else does not parse. Beyond 32 bits it is no id (-1).
std::int32_t RouteId(const json& route) {
  const auto it = route.find("id");
  if (it == route.end()) return -1;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (!it->is_number()) throw json::type_error::create(302, "a route's \"id\" must be a number", &*it);
  const double value = std::trunc(it->get<double>());
  if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()))
    return -1;
  return static_cast<std::int32_t>(value);
}

std::vector<std::string> Texts(const json& route, const char* key) {
  std::vector<std::string> texts;
  const auto it = route.find(key);
  if (it == route.end() || !it->is_array()) return texts;
  for (const json& element : *it) {
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  return texts;
}

FtgStandardRoute ReadRoute(const json& route) {
  FtgStandardRoute read;
  read.id = RouteId(route);
  read.name = Text(route, "name", "");
  read.dir = Text(route, "dir", "any");
  read.endkind = Text(route, "endkind", "node");
  read.endbar = Text(route, "endbar", "");
  for (const std::string& runway : Texts(route, "rwys")) read.rwys.push_back(NormalizeRunwayName(runway));
  read.nodes = Texts(route, "nodes");
  read.exitbars = Texts(route, "exitbars");
  if (const auto cap = route.find("cap");
      cap != route.end() && cap->is_array() && cap->size() >= 2 && (*cap)[0].is_number() && (*cap)[1].is_number()) {
    read.hasCap = true;
    read.cap = LatLon{(*cap)[0].get<double>(), (*cap)[1].get<double>()};
  }
  return read;
}

// One entry of "routes": kept, or dropped (an unhealthy one explains itself
// in the message when it is the first). Throws for an entry that is no
// object or has a member of the wrong type.
void ReadEntry(const json& route, FtgStandardRouteSet& set) {
  if (!route.is_object()) throw json::type_error::create(302, "a route must be an object", &route);
  if (Text(route, "health", "") != "ok") {
    const std::string name = Text(route, "name", "");
    const std::string why = Text(route, "why", kDefaultWhy);
    ++set.droppedRoutes;
    if (set.message.empty()) set.message = CleanServiceText((name.empty() ? "a route" : name) + ": " + why);
    return;
  }
  FtgStandardRoute read = ReadRoute(route);
  if (read.id >= 0 && read.nodes.size() >= 2) {
    set.routes.push_back(std::move(read));
  } else {
    ++set.droppedRoutes;
  }
}

}  // namespace

void ReadStandardRoutes(const std::string& body, const std::string& networkPubRev, FtgStandardRouteSet& set) {
  set.pubRev = networkPubRev;
  try {
    const json document = ParseOutsideJson(body);
    if (!document.is_object()) throw json::type_error::create(302, "the route list must be an object", &document);
    set.pubRev = Text(document, "pubRev", networkPubRev.c_str());
    const auto routes = document.find("routes");
    if (routes == document.end() || !routes->is_array()) return;
    for (const json& route : *routes) {
      ++set.totalRoutes;
      // One entry that cannot be read costs that entry alone.
      try {
        ReadEntry(route, set);
      } catch (const json::exception& e) {
        ++set.droppedRoutes;
        if (++set.malformedRoutes == 1) {
          set.malformedNote = "entry " + std::to_string(set.totalRoutes) + ": " + CleanServiceText(e.what());
        }
      }
    }
  } catch (const json::exception&) {
    set.routes.clear();
    set.message = kStandardRoutesDidNotParse;
  }
}
