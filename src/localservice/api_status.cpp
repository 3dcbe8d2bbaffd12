// The light status of an airport:
//   GET  /api/status/<ICAO>  the light-status document (token)
//   POST /api/status/<ICAO>  switches lights (token): either one command
//        {"id": name, "on": true/false (null: IHP back to automatic), ...}
//        or a state map {name: true/false, ...}; the reply is the document
//        as served afterwards. A runway claimed by another account answers
//        403, a light out of service 409, an unknown light 404; a refused
//        request changes nothing.
// The document always carries "mapRev" and the IHP states, so the query
// that asks for them ("?mapRev=1&ihp=1") changes nothing here.
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/light_status.h"
#include "localservice/state.h"

namespace {

const char* kStatusPath = "/api/status/([^/]+)";

// Members of a single command that describe it rather than switch a light.
bool IsCommandDetail(const std::string& key) {
  return key == "id" || key == "len" || key == "armed" || key == "hazard" || key == "predicted" ||
         key == "atc" || key == "v";
}

// False (and 400) when the body is neither a command nor a state map.
bool ReadSwitches(const nlohmann::json& body, std::vector<LightSwitch>& switches, ApiReply& reply) {
  auto id = body.find("id");
  if (id != body.end()) {
    if (!id->is_string() || id->get<std::string>().empty()) {
      ReplyError(reply, 400, "light command: \"id\" must be a light name");
      return false;
    }
    auto on = body.find("on");
    if (on == body.end()) {
      ReplyError(reply, 400, "light command: \"on\" is missing");
      return false;
    }
    switches.push_back(LightSwitch{id->get<std::string>(), *on});
    return true;
  }
  for (const auto& [name, value] : body.items()) {
    if (!IsCommandDetail(name)) switches.push_back(LightSwitch{name, value});
  }
  return true;
}

}  // namespace

void AddStatusRoutes(Router& router) {
  router.Add("GET", kStatusPath,
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AuthResult auth;
               if (!RequireValidToken(context.state, request, reply, auth)) return;
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               ReplyJson(reply, 200, BuildLightStatusDocument(*airport));
             });
  router.Add("POST", kStatusPath,
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               nlohmann::json body;
               if (!ParseJsonObjectBody(request, reply, body)) return;
               std::vector<LightSwitch> switches;
               if (!ReadSwitches(body, switches, reply)) return;
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AuthResult auth;
               if (!RequireValidToken(context.state, request, reply, auth)) return;
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               const SwitchVerdict verdict =
                   CheckLightSwitches(context.state, *airport, switches, auth.account);
               if (verdict.status != 0) {
                 ReplyError(reply, verdict.status, verdict.error);
                 return;
               }
               ApplyLightSwitches(context.state, *airport, switches);
               ReplyJson(reply, 200, BuildLightStatusDocument(*airport));
             });
}
