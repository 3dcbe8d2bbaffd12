// The test controls under "/_test/": read the request log, script faults,
// register tokens, act as another controller or as the service itself,
// answer device links, dump the state and tell the service's clock. They are never logged and never
// faulted themselves.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/faults.h"
#include "localservice/ftg_model.h"
#include "localservice/held_requests.h"
#include "localservice/request_log.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;

std::string StringOf(const nlohmann::json& body, const char* key, const std::string& fallback = {}) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : fallback;
}

void GetRequests(ServiceContext& context, const ApiRequest& request, const Captures&,
                 ApiReply& reply) {
  std::uint64_t since = 0;
  const std::string text = request.Param("since");
  const bool digits = !text.empty() && text.size() <= 19 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (!text.empty() && !digits) {
    ReplyError(reply, 400, "requests: \"since\" must be a sequence number");
    return;
  }
  if (digits) since = std::stoull(text);
  ReplyJson(reply, 200, context.log.Since(since));
}

void PostFault(ServiceContext& context, const ApiRequest& request, const Captures&,
               ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  FaultRule rule;
  std::string error;
  if (!ParseFaultRule(body, rule, error)) {
    ReplyError(reply, 400, error);
    return;
  }
  context.faults.Add(std::move(rule));
  ReplyJson(reply, 200, nlohmann::json{{"ok", true}, {"faults", context.faults.Dump()}});
}

void DeleteFaults(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  context.faults.Clear();
  ReplyJson(reply, 200, nlohmann::json{{"ok", true}});
}

void PostFaultRelease(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  ReleaseFaultDelays(context.state);
  ReplyJson(reply, 200, nlohmann::json{{"ok", true}});
}

void PostToken(ServiceContext& context, const ApiRequest& request, const Captures&,
               ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const std::string token = StringOf(body, "token");
  const std::string state = StringOf(body, "state", "valid");
  if (token.empty()) return ReplyError(reply, 400, "tokens: \"token\" must be a non-empty string");
  if (state != "valid" && state != "refused" && state != "revoked") {
    return ReplyError(reply, 400, "tokens: \"state\" must be \"valid\", \"refused\" or \"revoked\"");
  }
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  context.state.tokens[token] = TokenEntry{StringOf(body, "callsign"), StringOf(body, "account"), state};
  ReplyJson(reply, 200, nlohmann::json{{"ok", true}});
}

// Plays the approval page: answers the pending link named by its code or
// short code. "approve" hands `token` over at the next poll (a made-up one
// when none is given), "refuse" and "expire" end the link.
void PostLink(ServiceContext& context, const ApiRequest& request, const Captures&,
              ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const std::string code = StringOf(body, "code");
  const std::string shortCode = StringOf(body, "shortCode");
  const std::string verdict = StringOf(body, "verdict");
  if (code.empty() && shortCode.empty()) {
    return ReplyError(reply, 400, "link: \"code\" or \"shortCode\" is required");
  }
  if (verdict != "approve" && verdict != "refuse" && verdict != "expire") {
    return ReplyError(reply, 400, "link: \"verdict\" must be \"approve\", \"refuse\" or \"expire\"");
  }
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  DeviceLink* link = code.empty() ? FindLink(context.state, shortCode, true) : FindLink(context.state, code, false);
  if (!link) return ReplyError(reply, 404, "link: no link with that code was started");
  if (link->verdict != "pending") {
    return ReplyError(reply, 409, "link: that link was already answered (" + link->verdict + ")");
  }
  link->verdict = verdict;
  link->token = StringOf(body, "token", verdict == "approve" ? "link-" + link->code.substr(0, 12) : "");
  ReplyJson(reply, 200, nlohmann::json{{"ok", true}});
}

// The service's clock: "t" as the request log counts it and the same moment
// on the machine's monotonic clock, so a test can place logged arrivals on
// its own steady clock.
void GetClock(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  const auto mono = std::chrono::steady_clock::now().time_since_epoch();
  const double t = context.log.SecondsSinceStart();
  ReplyJson(reply, 200,
            nlohmann::json{{"t", t}, {"monoNs", std::chrono::duration_cast<std::chrono::nanoseconds>(mono).count()}});
}

void GetState(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  nlohmann::json dump;
  {
    std::lock_guard<std::mutex> lock(context.state.stateMutex);
    dump = DumpServiceState(context.state);
  }
  dump["faults"] = context.faults.Dump();
  ReplyJson(reply, 200, dump);
}

// --- /_test/act ------------------------------------------------------------

// Each action reads its members and changes the state; the caller holds
// stateMutex. False after answering why it could not.
using Action = bool (*)(ServiceState& state, const nlohmann::json& body, ApiReply& reply);

// The airport the action names; answers 404 otherwise. Caller holds stateMutex.
AirportState* ActAirport(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = FindAirport(state, StringOf(body, "icao"));
  if (!airport) ReplyError(reply, 404, "act: \"icao\" must name a loaded airport");
  return airport;
}

bool ReadOn(const nlohmann::json& body, bool& on, ApiReply& reply) {
  auto it = body.find("on");
  if (it == body.end() || !it->is_boolean()) {
    ReplyError(reply, 400, "act: \"on\" must be true or false");
    return false;
  }
  on = it->get<bool>();
  return true;
}

bool ActClaim(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  if (!airport) return false;
  const std::string runway = StringOf(body, "runway");
  if (runway.empty()) {
    ReplyError(reply, 400, "act claim: \"runway\" is required");
    return false;
  }
  Claim claim{airport->data->icao, runway, StringOf(body, "kind", "bar"), {},
              StringOf(body, "callsign"), StringOf(body, "scope")};
  const std::string token = StringOf(body, "token");
  if (!token.empty()) {
    const AuthResult auth = Authorize(state, token);
    claim.account = auth.account;
    if (claim.callsign.empty()) claim.callsign = auth.callsign;
  } else {
    claim.account = "controller:" + (claim.callsign.empty() ? "OTHER" : claim.callsign);
  }
  auto& claims = state.claims;
  claims.erase(std::remove_if(claims.begin(), claims.end(),
                              [&](const Claim& c) {
                                return c.icao == claim.icao && c.runway == claim.runway &&
                                       c.kind == claim.kind;
                              }),
               claims.end());
  const std::string icao = claim.icao;
  claims.push_back(std::move(claim));
  NoteAirportChanged(state, icao);
  return true;
}

bool ActRelease(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  if (!airport) return false;
  const std::string runway = StringOf(body, "runway");
  const std::string kind = StringOf(body, "kind", "bar");
  auto& claims = state.claims;
  claims.erase(std::remove_if(claims.begin(), claims.end(),
                              [&](const Claim& c) {
                                return c.icao == airport->data->icao && c.runway == runway &&
                                       c.kind == kind;
                              }),
               claims.end());
  NoteAirportChanged(state, airport->data->icao);
  return true;
}

bool ActLight(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  bool on = false;
  if (!airport || !ReadOn(body, on, reply)) return false;
  const std::string id = StringOf(body, "id");
  if (id.empty()) {
    ReplyError(reply, 400, "act light: \"id\" is required");
    return false;
  }
  airport->lights[id] = on;
  NoteLightingChanged(state, *airport);
  return true;
}

bool ActInop(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  bool on = false;
  if (!airport || !ReadOn(body, on, reply)) return false;
  const std::string id = StringOf(body, "id");
  if (id.empty()) {
    ReplyError(reply, 400, "act inop: \"id\" is required");
    return false;
  }
  if (on) {
    airport->inop.insert(id);
  } else {
    airport->inop.erase(id);
  }
  airport->holdsStale = true;
  NoteLightingChanged(state, *airport);
  return true;
}

bool ActLvp(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  bool on = false;
  if (!airport || !ReadOn(body, on, reply)) return false;
  airport->lvp = on;
  airport->holdsStale = true;
  NoteLightingChanged(state, *airport);
  return true;
}

// A new revision of the airport's map: its light status names it and the
// map is served under it, with a new entity tag.
bool ActMapRevision(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  if (!airport) return false;
  const std::string revision = StringOf(body, "mapRev");
  if (revision.empty()) {
    ReplyError(reply, 400, "act mapRev: \"mapRev\" must be a non-empty string");
    return false;
  }
  airport->mapRevision = revision;
  airport->holdsStale = true;
  NoteLightingChanged(state, *airport);
  return true;
}

// An optional "rev" (a text) for a "config" or "leadparams" act; without
// one the document gets the next number. False after answering why.
bool ActRevision(ServiceState& state, const nlohmann::json& body, std::string& revision, ApiReply& reply) {
  const auto rev = body.find("rev");
  if (rev == body.end()) {
    revision = std::to_string(++state.revisionCounter);
    return true;
  }
  if (!rev->is_string()) {
    ReplyError(reply, 400, "act: \"rev\" must be a string");
    return false;
  }
  revision = rev->get<std::string>();
  return true;
}

// The plug-in's configuration: "config" as given (any JSON, so a test can
// send a malformed one), or else the act's other members.
bool ActConfig(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  std::string revision;
  if (!ActRevision(state, body, revision, reply)) return false;
  auto config = body.find("config");
  if (config != body.end()) {
    state.config = *config;
  } else {
    state.config = body;
    state.config.erase("action");
    state.config.erase("rev");
  }
  state.configRevision = revision;
  return true;
}

// The lead-on sensor tuning: "params" as given (any JSON).
bool ActLeadParams(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  std::string revision;
  if (!ActRevision(state, body, revision, reply)) return false;
  const auto params = body.find("params");
  state.leadParams = params != body.end() ? *params : nlohmann::json::object();
  state.leadParamsRevision = revision;
  return true;
}

// The pilot-client roster: "callsigns" and "ftgCapable" as given (any JSON;
// absent is an empty list).
bool ActPilots(ServiceState& state, const nlohmann::json& body, ApiReply&) {
  const auto callsigns = body.find("callsigns");
  const auto capable = body.find("ftgCapable");
  state.pilotCallsigns = callsigns != body.end() ? *callsigns : nlohmann::json::array();
  state.ftgCapableCallsigns = capable != body.end() ? *capable : nlohmann::json::array();
  return true;
}

bool ActVersion(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  auto version = body.find("version");
  if (version == body.end() || !version->is_string()) {
    ReplyError(reply, 400, "act version: \"version\" must be a string");
    return false;
  }
  state.version = version->get<std::string>();
  return true;
}

// The lighting panel's choice that the state push answers: "on" true or
// false, or null to leave "hideBars" out of the answer.
bool ActHideBars(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  const auto on = body.find("on");
  if (on == body.end() || !(on->is_boolean() || on->is_null())) {
    ReplyError(reply, 400, "act hideBars: \"on\" must be true, false or null");
    return false;
  }
  state.hideBars = *on;
  return true;
}

// The settings the account's region pins. With a string "rev" the state
// push announces it and "/api/es/vacc" serves {"rev", "forced", "policies"}
// (or "document" as given, any JSON, so a test can serve another revision or
// a malformed one); without "rev" (or with null) nothing is pinned and the
// document is {"rev": null}.
bool ActVacc(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  const auto rev = body.find("rev");
  if (rev != body.end() && !rev->is_string() && !rev->is_null()) {
    ReplyError(reply, 400, "act vacc: \"rev\" must be a string or null");
    return false;
  }
  state.vaccAnnounced = rev != body.end() && rev->is_string();
  state.vaccRevision = state.vaccAnnounced ? rev->get<std::string>() : "";
  const auto document = body.find("document");
  if (document != body.end()) {
    state.vaccDocument = *document;
  } else if (state.vaccAnnounced) {
    const auto forced = body.find("forced");
    const auto policies = body.find("policies");
    state.vaccDocument = {{"rev", state.vaccRevision},
                          {"forced", forced != body.end() ? *forced : nlohmann::json::object()},
                          {"policies", policies != body.end() ? *policies : nlohmann::json::array()}};
  } else {
    state.vaccDocument = {{"rev", nullptr}};
  }
  return true;
}

// The longest an event-lane poll is held: "seconds", 1 to 3600 (30 at start).
bool ActPollHold(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  const auto seconds = body.find("seconds");
  if (seconds == body.end() || !seconds->is_number_integer() || *seconds < 1 || *seconds > 3600) {
    ReplyError(reply, 400, "act pollHold: \"seconds\" must be a whole number from 1 to 3600");
    return false;
  }
  state.longestPollHoldSeconds = seconds->get<int>();
  return true;
}

// The airport's FTG state: "state" as given (any JSON, so a test can serve a
// malformed one), or else the act's members beside "action" and "icao". Its
// entity tag moves and held polls answer.
bool ActFtg(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  AirportState* airport = ActAirport(state, body, reply);
  if (!airport) return false;
  const auto given = body.find("state");
  if (given != body.end()) {
    airport->ftg = *given;
  } else {
    airport->ftg = body;
    airport->ftg.erase("action");
    airport->ftg.erase("icao");
  }
  ++airport->ftgVersion;
  NoteAirportChanged(state, airport->data->icao);
  return true;
}

Action FindAction(const std::string& name) {
  static const std::pair<const char*, Action> kActions[] = {
      {"claim", ActClaim},     {"release", ActRelease},      {"light", ActLight},
      {"inop", ActInop},       {"lvp", ActLvp},              {"mapRev", ActMapRevision},
      {"config", ActConfig},   {"leadparams", ActLeadParams}, {"pilots", ActPilots},
      {"version", ActVersion}, {"hideBars", ActHideBars},    {"vacc", ActVacc},
      {"ftg", ActFtg},         {"ftgRequests", ActFtgRequests}, {"ftgAccept", ActFtgAccept},
      {"ftgDecline", ActFtgDecline}, {"ftgHandoff", ActFtgHandoff}, {"ftgPilot", ActFtgPilot},
      {"ftgNetwork", ActFtgNetwork}, {"pollHold", ActPollHold}};
  for (const auto& [actionName, action] : kActions) {
    if (name == actionName) return action;
  }
  return nullptr;
}

void PostAct(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  // When the change was made, on the machine's monotonic clock, so a
  // benchmark can time what follows from it.
  const auto changedAt = std::chrono::steady_clock::now().time_since_epoch();
  if (ApplyTestAction(context.state, body, reply)) {
    ReplyJson(reply, 200,
              nlohmann::json{{"ok", true},
                             {"monoNs", std::chrono::duration_cast<std::chrono::nanoseconds>(changedAt).count()}});
  }
}

}  // namespace

void AddTestControlRoutes(Router& router) {
  router.Add("GET", "/_test/requests", GetRequests);
  router.Add("POST", "/_test/faults", PostFault);
  router.Add("DELETE", "/_test/faults", DeleteFaults);
  router.Add("POST", "/_test/faults/release", PostFaultRelease);
  router.Add("POST", "/_test/tokens", PostToken);
  router.Add("POST", "/_test/act", PostAct);
  router.Add("POST", "/_test/link", PostLink);
  router.Add("GET", "/_test/state", GetState);
  router.Add("GET", "/_test/clock", GetClock);
}

bool ApplyTestAction(ServiceState& state, const nlohmann::json& body, ApiReply& reply) {
  const std::string name = StringOf(body, "action");
  const Action action = FindAction(name);
  if (!action) {
    ReplyError(reply, 400, "act: unknown \"action\" \"" + name + "\" (claim, release, light, inop, lvp, mapRev, config, leadparams, pilots, version, hideBars, vacc, ftg, ftgRequests, ftgAccept, ftgDecline, ftgHandoff, ftgPilot, ftgNetwork, pollHold)");
    return false;
  }
  std::lock_guard<std::mutex> lock(state.stateMutex);
  return action(state, body, reply);
}
