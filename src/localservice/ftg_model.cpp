/*
 * Carries out FTG operations on an airport: those named by a string through ApplyFtgOperation, and
 * the test controls through the Act functions. Flights, sessions and routes live in the JSON
 * document airport.ftg; windows, green switches and the request mode sit beside it in
 * airport.ftgModel. ApplyFtgOperation edits a copy of the document and stores it only on status
 * 200, while the Act functions edit the live one. "greens" is derived, so changes to the document
 * end in RecomputeGreens and a higher ftgVersion. NoteFtgChanged also reports the lighting change,
 * which ApplyFtgOperation, having no ServiceState, does not.
 */
#include "localservice/ftg_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "localservice/api.h"
#include "localservice/state.h"

namespace {

using nlohmann::json;

// An absent member and one of another type both read as "", so callers that need a value test for
// emptiness.
std::string Text(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// The member `key` of the document as an array (or object), replacing a
// member of another type: a document a test set may be malformed, and an
// operation repairs only what it touches.
json& ArrayOf(json& document, const char* key) {
  // operator[] creates an absent member as null, so the type test below covers a missing member as
  // well as a wrong one.
  json& member = document[key];
  if (!member.is_array()) member = json::array();
  return member;
}

json& ObjectOf(json& document, const char* key) {
  json& member = document[key];
  if (!member.is_object()) member = json::object();
  return member;
}

bool Listed(const json& list, const std::string& callsign) {
  return std::any_of(list.begin(), list.end(), [&](const json& element) { return element == callsign; });
}

void Forget(json& list, const std::string& callsign) {
  list.erase(std::remove(list.begin(), list.end(), json(callsign)), list.end());
}

void Add(json& list, const std::string& callsign) {
  if (!Listed(list, callsign)) list.push_back(callsign);
}

json& DocumentOf(AirportState& airport) {
  // Anything but an object is replaced by a fresh document without flights; the windows and
  // switches in ftgModel are not touched.
  if (!airport.ftg.is_object()) airport.ftg = InitialFtgDocument(airport.taxiNetwork);
  return airport.ftg;
}

// A revision as the state document carries it: null for none.
json NewSession(const std::string& by) {
  // "by" is the controller who has the flight, "ho" the one it is being offered to ("" for none),
  // and a non-empty "stop" keeps the flight's route unlit.
  return {{"by", by}, {"ho", ""}, {"stop", ""}, {"plat", ""}, {"pub", ""}, {"disc", false}, {"orphan", false}};
}

// The flight's session, or null.
json* SessionOf(json& document, const std::string& callsign) {
  json& sessions = ObjectOf(document, "sessions");
  const auto it = sessions.find(callsign);
  if (it == sessions.end()) return nullptr;
  // A malformed entry becomes a session with no controller, so callers may index the result
  // without checking its type.
  if (!it->is_object()) *it = NewSession("");
  return &*it;
}

// The flight's route, its end and its window go.
void ClearRoute(AirportState& airport, json& document, const std::string& callsign) {
  ObjectOf(document, "routes").erase(callsign);
  ObjectOf(document, "ends").erase(callsign);
  airport.ftgModel.windows.erase(callsign);
}

// The flight leaves every list and table of the state.
void ForgetFlight(AirportState& airport, json& document, const std::string& callsign) {
  for (const char* list : {"requests", "active", "declined"}) Forget(ArrayOf(document, list), callsign);
  for (const char* table : {"sessions", "reqBy", "scenery"}) ObjectOf(document, table).erase(callsign);
  ClearRoute(airport, document, callsign);
}

void Accept(json& document, const std::string& callsign, const std::string& by) {
  Forget(ArrayOf(document, "requests"), callsign);
  Forget(ArrayOf(document, "declined"), callsign);
  Add(ArrayOf(document, "active"), callsign);
  json& sessions = ObjectOf(document, "sessions");
  // An existing session is kept whole, so accepting a flight again does not change its controller,
  // whatever `by` says.
  if (!sessions.contains(callsign) || !sessions[callsign].is_object()) sessions[callsign] = NewSession(by);
}

// A route's edge ids, or false when an element is not a whole number.
bool EdgeIds(const json& edges, std::vector<std::int32_t>& ids) {
  for (const json& element : edges) {
    if (!element.is_number_integer()) return false;
    const std::int64_t id = element.get<std::int64_t>();
    // Refused rather than narrowed: 4294967301 would otherwise pass as edge 5. On a false return
    // `ids` still holds the elements read before the bad one.
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()) return false;
    ids.push_back(static_cast<std::int32_t>(id));
  }
  return true;
}

// The lit edges: every running route's edges, or, with a window, those
// whose stretch along the route meets it; then the "/greens" switches.
void RecomputeGreens(AirportState& airport, json& document) {
  std::set<std::int32_t> lit;
  const json& sessions = ObjectOf(document, "sessions");
  for (const auto& [callsign, route] : ObjectOf(document, "routes").items()) {
    std::vector<std::int32_t> ids;
    // The whole list is converted before any edge is lit, so a malformed route lights nothing
    // instead of its first few edges.
    if (!route.is_array() || !EdgeIds(route, ids)) continue;
    const auto session = sessions.find(callsign);
    // A stopped flight's edges are passed over here, even if its route is still in the document.
    if (session != sessions.end() && session->is_object() && !Text(*session, "stop").empty()) continue;
    const auto window = airport.ftgModel.windows.find(callsign);
    double along = 0.0;
    for (const std::int32_t id : ids) {
      const auto length = airport.taxiNetwork.edgeLengths.find(id);
      const double metres = length == airport.taxiNetwork.edgeLengths.end() ? 0.0 : length->second;
      // `along` is the distance from the route's start to this edge. With edges of 100, 50 and 100
      // m and a window from 120 to 180, the stretches are 0-100, 100-150 and 150-250, so the
      // second and third light. Touching is enough: an s0 of 100 would light the first as well. An
      // edge of unknown length counts as 0 m.
      if (window == airport.ftgModel.windows.end() || (along <= window->second.s1 && along + metres >= window->second.s0)) {
        lit.insert(id);
      }
      along += metres;
    }
  }
  // Applied after the routes so that a switch wins: false darkens an edge even when a route lights
  // it.
  for (const auto& [id, on] : airport.ftgModel.greenSwitches) {
    if (on) {
      lit.insert(id);
    } else {
      lit.erase(id);
    }
  }
  // Built from nothing each time, so an edge that went dark has no member rather than one set to
  // false.
  json greens = json::object();
  for (const std::int32_t id : lit) greens[std::to_string(id)] = true;
  document["greens"] = std::move(greens);
}

FtgOperationResult Refused(int status, std::string error) { return {status, std::move(error)}; }

FtgOperationResult Request(AirportState& airport, json& document, const std::string& callsign, const json& body) {
  if (Flag(body, "cancel")) {
    ForgetFlight(airport, document, callsign);
    return {};
  }
  // Repeating a request for an active flight succeeds without touching its session or the recorded
  // "reqBy".
  if (Listed(ArrayOf(document, "active"), callsign)) return {};
  const std::string atc = Text(body, "atc");
  // Recorded in every mode, because ActFtgAccept falls back on it when the test names no
  // controller.
  ObjectOf(document, "reqBy")[callsign] = atc;
  const std::string& mode = airport.ftgModel.requestMode;
  if (mode == "accept") {
    Accept(document, callsign, atc);
  } else if (mode == "decline") {
    Forget(ArrayOf(document, "requests"), callsign);
    Add(ArrayOf(document, "declined"), callsign);
  } else {
    // The new request replaces an earlier decline, so the flight does not stand in both lists.
    Forget(ArrayOf(document, "declined"), callsign);
    Add(ArrayOf(document, "requests"), callsign);
  }
  return {};
}

FtgOperationResult Route(AirportState& airport, json& document, const std::string& callsign, const json& body) {
  const PublishedTaxiNetwork& network = airport.taxiNetwork;
  if (network.text.empty()) return Refused(404, "no taxi network at " + airport.data->icao);
  const auto edges = body.find("edges");
  std::vector<std::int32_t> ids;
  if (edges == body.end() || !edges->is_array() || !EdgeIds(*edges, ids)) {
    return Refused(400, "route: \"edges\" must be a list of edge ids");
  }
  // A stop or a clear names no edge of the network, so no revision either.
  if (!ids.empty() && Text(body, "rev") != network.pubRev)
    return Refused(409, "rev mismatch: the network is at " + network.pubRev);
  // The pointer stays good while members are added below: nlohmann's default object is a std::map,
  // whose elements do not move on insertion.
  json* session = SessionOf(document, callsign);
  if (!session || !Listed(ArrayOf(document, "active"), callsign)) return Refused(409, callsign + " has no FTG session");
  for (const std::int32_t id : ids) {
    if (!network.edgeLengths.count(id)) return Refused(400, "route: unknown edge " + std::to_string(id));
  }
  // An empty list takes the route away but leaves the session. "stop" is overwritten here and
  // below, so leaving it out of the body lifts an earlier stop.
  if (ids.empty()) {
    ClearRoute(airport, document, callsign);
    (*session)["stop"] = Text(body, "stop");
    return {};
  }
  ObjectOf(document, "routes")[callsign] = ids;
  const auto end = body.find("end");
  // An "end" that is negative or not a number is treated as not given, not refused.
  if (end != body.end() && end->is_number() && end->get<double>() >= 0.0) {
    ObjectOf(document, "ends")[callsign] = end->get<double>();
  } else {
    // Otherwise the previous route's end would stay beside the new edges.
    ObjectOf(document, "ends").erase(callsign);
  }
  (*session)["stop"] = Text(body, "stop");
  // The window's s0 and s1 were distances along the old route. Without it, the whole new route
  // lights until another window is set.
  airport.ftgModel.windows.erase(callsign);
  return {};
}

FtgOperationResult Window(AirportState& airport, json& document, const std::string& callsign, const json& body) {
  if (!ObjectOf(document, "routes").contains(callsign)) return Refused(409, "no route for " + callsign);
  const auto s0 = body.find("s0");
  const auto s1 = body.find("s1");
  if (s0 == body.end() || s1 == body.end() || !s0->is_number() || !s1->is_number() ||
      !(s0->get<double>() >= 0.0 && s0->get<double>() <= s1->get<double>())) {
    return Refused(400, "window: \"s0\" and \"s1\" must be numbers with 0 <= s0 <= s1");
  }
  // This goes straight into the live model, which is not part of the copied document, so it has to
  // follow the last check that can refuse.
  airport.ftgModel.windows[callsign] = FtgWindowRecord{s0->get<double>(), s1->get<double>(), Text(body, "holdBar")};
  return {};
}

// Only records the offer in "ho"; "by" changes when Respond accepts it. Cancelling is handled
// before "to" is read and so needs none.
FtgOperationResult Handoff(json& document, const std::string& callsign, const json& body) {
  json* session = SessionOf(document, callsign);
  if (!session) return Refused(409, callsign + " has no FTG session");
  if (Flag(body, "cancel")) {
    (*session)["ho"] = "";
    return {};
  }
  const std::string to = Text(body, "to");
  if (to.empty()) return Refused(400, "handoff: \"to\" must name a controller");
  (*session)["ho"] = to;
  return {};
}

FtgOperationResult Respond(json& document, const std::string& callsign, const json& body) {
  json* session = SessionOf(document, callsign);
  const std::string atc = Text(body, "atc");
  // The empty "atc" needs its own test: it would otherwise equal the "" of a session that has no
  // handoff pending.
  if (!session || atc.empty() || Text(*session, "ho") != atc) {
    return Refused(409, "no handoff of " + callsign + " to " + (atc.empty() ? std::string("this controller") : atc));
  }
  // Only acceptance moves the flight to the new controller, but either answer uses up the offer.
  if (Flag(body, "accept")) (*session)["by"] = atc;
  (*session)["ho"] = "";
  return {};
}

// Unlike Respond this needs no offer: the session passes to "atc" whatever "by" held, and a
// pending handoff is dropped.
FtgOperationResult Adopt(json& document, const std::string& callsign, const json& body) {
  json* session = SessionOf(document, callsign);
  if (!session) return Refused(409, callsign + " has no FTG session");
  (*session)["by"] = Text(body, "atc");
  (*session)["ho"] = "";
  (*session)["orphan"] = false;
  return {};
}

FtgOperationResult SwitchGreens(AirportState& airport, const json& body) {
  // Collected first and applied only when the whole body has passed, so one bad member leaves
  // every switch as it was.
  std::map<std::int32_t, bool> switches;
  for (const auto& [name, value] : body.items()) {
    if (name == "v") continue;
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // from_chars stops at the first character that is no digit, so comparing `end` refuses "12a";
    // an empty name or an id beyond 32 bits sets `error`.
    if (error != std::errc() || end != name.data() + name.size() || !value.is_boolean()) {
      return Refused(400, "greens: each member must be an edge id with true or false");
    }
    switches[id] = value.get<bool>();
  }
  // Merged into the existing switches: edges the body does not name keep their setting.
  for (const auto& [id, on] : switches) airport.ftgModel.greenSwitches[id] = on;
  return {};
}

// Null means the 404 is already written, so callers just return false.
AirportState* ActFtgAirport(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = FindAirport(state, Text(body, "icao"));
  if (!airport) ReplyError(reply, 404, "act: \"icao\" must name a loaded airport");
  return airport;
}

// The act's callsign; false (and 400) without one.
bool ActCallsign(const json& body, std::string& callsign, ApiReply& reply) {
  callsign = Text(body, "callsign");
  if (callsign.empty()) ReplyError(reply, 400, "act: \"callsign\" is required");
  return !callsign.empty();
}

void NoteFtgChanged(ServiceState& state, AirportState& airport) {
  // The greens come first, so the new version number and the lighting notice go with a document
  // that is already up to date.
  RecomputeGreens(airport, DocumentOf(airport));
  ++airport.ftgVersion;
  NoteLightingChanged(state, airport);
}

}  // namespace

FtgOperationResult ApplyFtgOperation(AirportState& airport, const std::string& operation, const json& body) {
  FtgOperationResult result;
  // Switches belong to no flight and live in ftgModel, so this operation needs neither a callsign
  // nor a copy of the document.
  if (operation == "greens") {
    result = SwitchGreens(airport, body);
  } else {
    const std::string callsign = Text(body, "callsign");
    if (callsign.empty()) return Refused(400, operation + ": \"callsign\" is required");
    // The copy covers the document only. An operation that also changes ftgModel must finish its
    // checks before doing so, because nothing undoes that part.
    json document = DocumentOf(airport);
    if (operation == "request") {
      result = Request(airport, document, callsign, body);
    } else if (operation == "route") {
      result = Route(airport, document, callsign, body);
    } else if (operation == "window") {
      result = Window(airport, document, callsign, body);
    } else if (operation == "handoff") {
      result = Handoff(document, callsign, body);
    } else if (operation == "handoff/respond") {
      result = Respond(document, callsign, body);
    } else if (operation == "adopt") {
      result = Adopt(document, callsign, body);
    } else {
      return Refused(404, "no FTG operation " + operation);
    }
    // A refused operation changes nothing: the copy is dropped.
    if (result.status == 200) airport.ftg = std::move(document);
  }
  if (result.status == 200) {
    // Runs after the copy has been stored, since it writes "greens" into the live document. The
    // version rises for every operation that ends in 200, even one that found nothing to change.
    RecomputeGreens(airport, DocumentOf(airport));
    ++airport.ftgVersion;
  }
  return result;
}

bool ActFtgRequests(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  if (!airport) return false;
  const std::string mode = Text(body, "mode");
  if (mode != "accept" && mode != "wait" && mode != "decline") {
    ReplyError(reply, 400, "act ftgRequests: \"mode\" must be \"accept\", \"wait\" or \"decline\"");
    return false;
  }
  // Affects later requests only: flights already waiting or declined stay where they are, so the
  // version does not rise.
  airport->ftgModel.requestMode = mode;
  return true;
}

bool ActFtgAccept(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  std::string callsign;
  // `airport` is tested first, so an act that lacks both an airport and a callsign gets one error
  // reply, not two.
  if (!airport || !ActCallsign(body, callsign, reply)) return false;
  json& document = DocumentOf(*airport);
  std::string by = Text(body, "by");
  // The controller is the one the test names, else the one who made the request, else "".
  if (by.empty()) by = Text(ObjectOf(document, "reqBy"), callsign.c_str());
  Accept(document, callsign, by);
  NoteFtgChanged(state, *airport);
  return true;
}

bool ActFtgDecline(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  std::string callsign;
  if (!airport || !ActCallsign(body, callsign, reply)) return false;
  json& document = DocumentOf(*airport);
  // Saved as a copy because ForgetFlight erases the entry; it goes back in below, so a declined
  // flight still shows who asked for it.
  const json reqBy = ObjectOf(document, "reqBy").value(callsign, json());
  ForgetFlight(*airport, document, callsign);
  Add(ArrayOf(document, "declined"), callsign);
  if (!reqBy.is_null()) ObjectOf(document, "reqBy")[callsign] = reqBy;
  NoteFtgChanged(state, *airport);
  return true;
}

bool ActFtgHandoff(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  std::string callsign;
  if (!airport || !ActCallsign(body, callsign, reply)) return false;
  json* session = SessionOf(DocumentOf(*airport), callsign);
  const std::string to = Text(body, "to");
  // The session is looked up before "to" is judged, but both failures share one 409; nothing in
  // the session has changed by then.
  if (!session || to.empty()) {
    ReplyError(reply, 409, "act ftgHandoff: " + callsign + " needs a session and \"to\" a controller");
    return false;
  }
  (*session)["ho"] = to;
  NoteFtgChanged(state, *airport);
  return true;
}

bool ActFtgPilot(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  std::string callsign;
  if (!airport || !ActCallsign(body, callsign, reply)) return false;
  // Only "disc" is stored. RecomputeGreens does not read it, so a disconnected pilot's route stays
  // lit.
  json* session = SessionOf(DocumentOf(*airport), callsign);
  const auto disc = body.find("disc");
  if (!session || disc == body.end() || !disc->is_boolean()) {
    ReplyError(reply, 409, "act ftgPilot: " + callsign + " needs a session and \"disc\" true or false");
    return false;
  }
  (*session)["disc"] = *disc;
  NoteFtgChanged(state, *airport);
  return true;
}

bool ActFtgNetwork(ServiceState& state, const json& body, ApiReply& reply) {
  AirportState* airport = ActFtgAirport(state, body, reply);
  if (!airport) return false;
  const auto network = body.find("network");
  if (network == body.end()) {
    ReplyError(reply, 400, "act ftgNetwork: \"network\" is required");
    return false;
  }
  // A republication: the sessions keep their routes, whatever ids the new
  // network gives its edges.
  airport->taxiNetwork = PublishTaxiNetwork(*network);
  json& document = DocumentOf(*airport);
  // Route compares a client's "rev" with the network's pubRev, so clients need the new value here
  // or their next non-empty route is answered 409.
  document["rev"] = RevisionOf(airport->taxiNetwork.pubRev);
  document["esGeom"] = RevisionOf(airport->taxiNetwork.geomRev);
  NoteFtgChanged(state, *airport);
  return true;
}
