/*
 * Turns one airport's FTG JSON document into the plain state struct the worker installs, in two
 * independent passes. ValidateFtgState only judges the shape, and RunFtgStateStep hands it to the
 * fetch; ParseFtgState then builds the state by value from a document it leaves unchanged. A
 * document that passes the first gets through the second without a type error, so the two must be
 * changed together. ParseFtgState still guards its own reads, and when it throws, the caller gets
 * no half-filled state. Nothing here is shared or locked.
 */
#include "service/ftg_state_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

bool IsStringArray(const json& value) {
  if (!value.is_array()) return false;
  for (const json& element : value) {
    if (!element.is_string()) return false;
  }
  return true;
}

// A list of callsigns: absent or null gives nothing; anything but an array of
// strings throws.
void ReadCallsigns(const json& document, const char* key, std::vector<std::string>& out) {
  const auto it = document.find(key);
  if (it == document.end() || it->is_null()) return;
  // The whole array is converted before the first append, so a non-string element throws with the
  // output list untouched. Order and duplicates are kept.
  for (std::string& callsign : it->get<std::vector<std::string>>()) out.push_back(std::move(callsign));
}

// Members of an object whose value is a string; others are skipped.
void ReadTexts(const json& document, const char* key, std::unordered_map<std::string, std::string>& out) {
  const auto it = document.find(key);
  if (it == document.end() || !it->is_object()) return;
  for (const auto& [name, value] : it->items()) {
    if (value.is_string()) out[name] = value.get<std::string>();
  }
}

// Unlike value(), which throws on a member of the wrong type, this reads absent, null and a number
// alike as empty.
std::string StringOrEmpty(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An edge id named by a member name: its leading whole number, 0 when there
// is none or it does not fit.
std::int32_t LeadingEdgeId(const std::string& name) {
  // from_chars leaves its target alone when nothing matches and accepts neither a leading space
  // nor a plus sign: "12x" gives 12, "-3" gives -3, "+5" gives 0.
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  (void)end;
  return error == std::errc() ? id : 0;
}

// Leaves the id untouched when it returns false. A float is refused even when whole, so 3.0 is no
// edge id.
bool ReadEdgeId(const json& element, std::int32_t& id) {
  constexpr auto kLow = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHigh = std::numeric_limits<std::int32_t>::max();
  // This has to come before the signed case, because is_number_integer() is also true for unsigned
  // values. The range check precedes the cast: 4294967297 is refused instead of being cut down to
  // 1.
  if (element.is_number_unsigned()) {
    const auto value = element.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(kHigh)) return false;
    id = static_cast<std::int32_t>(value);
    return true;
  }
  if (element.is_number_integer()) {
    const auto value = element.get<std::int64_t>();
    if (value < kLow || value > kHigh) return false;
    id = static_cast<std::int32_t>(value);
    return true;
  }
  return false;
}

FtgSession ReadSession(const json& value) {
  FtgSession session;
  // value() on anything but an object throws: a session must be one.
  session.by = value.value("by", std::string());
  session.plat = value.value("plat", std::string());
  session.pub = value.value("pub", std::string());
  session.ho = StringOrEmpty(value, "ho");
  session.stop = StringOrEmpty(value, "stop");
  session.disc = value.value("disc", false);
  session.orphan = value.value("orphan", false);
  return session;
}

// Checks just the members that ReadSession reads with value(), which would throw on a wrong type,
// null included. "ho" and "stop" are left out because they fall back to empty.
bool HasTypedSessions(const json& sessions) {
  for (const json& session : sessions) {
    if (!session.is_object()) return false;
    for (const char* key : {"by", "plat", "pub"}) {
      const auto it = session.find(key);
      if (it != session.end() && !it->is_string()) return false;
    }
    for (const char* key : {"disc", "orphan"}) {
      const auto it = session.find(key);
      if (it != session.end() && !it->is_boolean()) return false;
    }
  }
  return true;
}

}  // namespace

bool ValidateFtgState(const json& document) {
  if (!document.is_object()) return false;
  for (const char* key : {"requests", "active"}) {
    const auto it = document.find(key);
    if (it == document.end() || !IsStringArray(*it)) return false;
  }
  for (const char* key : {"declined", "atcs"}) {
    const auto it = document.find(key);
    if (it != document.end() && !IsStringArray(*it)) return false;
  }
  for (const char* key : {"rev", "esGeom"}) {
    const auto it = document.find(key);
    if (it != document.end() && !it->is_string() && !it->is_null()) return false;
  }
  if (const auto it = document.find("available"); it != document.end() && !it->is_boolean()) return false;
  for (const char* key : {"sessions", "scenery", "reqBy", "greens", "routes", "ends"}) {
    const auto it = document.find(key);
    if (it != document.end() && !it->is_object()) return false;
  }
  const auto sessions = document.find("sessions");
  return sessions == document.end() || HasTypedSessions(*sessions);
}

FtgServerState ParseFtgState(const json& document) {
  FtgServerState state;
  state.available = document.value("available", true);
  state.rev = StringOrEmpty(document, "rev");
  state.esGeom = StringOrEmpty(document, "esGeom");

  if (const auto sessions = document.find("sessions"); sessions != document.end() && sessions->is_object()) {
    for (const auto& [callsign, value] : sessions->items()) state.sessions[callsign] = ReadSession(value);
  }
  ReadTexts(document, "scenery", state.scenery);
  // The array test makes a wrongly typed "atcs" count as absent, where the three lists below would
  // throw. An array holding a non-string still throws.
  if (const auto atcs = document.find("atcs"); atcs != document.end() && atcs->is_array()) {
    ReadCallsigns(document, "atcs", state.atcs);
  }
  ReadCallsigns(document, "requests", state.requests);
  ReadCallsigns(document, "active", state.active);
  ReadCallsigns(document, "declined", state.declined);
  ReadTexts(document, "reqBy", state.reqBy);

  if (const auto greens = document.find("greens"); greens != document.end() && greens->is_object()) {
    for (const auto& [name, lit] : greens->items()) {
      // A lit name without a leading number is entered as 0, and names sharing a number, such as
      // "12a" and "12b", become one entry.
      if (lit.is_boolean() && lit.get<bool>()) state.greens.insert(LeadingEdgeId(name));
    }
  }
  if (const auto routes = document.find("routes"); routes != document.end() && routes->is_object()) {
    for (const auto& [callsign, value] : routes->items()) {
      std::vector<std::int32_t> edges;
      // A lone number is a route of one edge; null is none.
      for (const json& element : value) {
        std::int32_t id = 0;
        if (ReadEdgeId(element, id)) edges.push_back(id);
      }
      // Stored even when no element was usable, so a flight with a null or empty route has an
      // entry with no edges, unlike a flight the document does not name.
      state.routes[callsign] = std::move(edges);
    }
  }
  if (const auto ends = document.find("ends"); ends != document.end() && ends->is_object()) {
    for (const auto& [callsign, value] : ends->items()) {
      if (value.is_number()) state.ends[callsign] = value.get<double>();
    }
  }
  return state;
}
