// POST /api/lead/<ICAO>/inhibit {"on": bool, "ids": [row ids]} (token):
// inhibits lead-off rows of the airport ("on" true) or lights them again;
// the airport map's "leadOff" lists the inhibited rows from then on.
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/state.h"

namespace {

// Checks both members before it touches the output, and writes the 400 itself, so a caller only
// has to return on false. "on" is assigned last, after every check has passed.
bool ReadRowSwitch(const nlohmann::json& body, bool& on, std::vector<std::string>& ids,
                   ApiReply& reply) {
  auto onMember = body.find("on");
  auto idsMember = body.find("ids");
  if (onMember == body.end() || !onMember->is_boolean()) {
    ReplyError(reply, 400, "lead-off switch: \"on\" must be true or false");
    return false;
  }
  if (idsMember == body.end() || !idsMember->is_array()) {
    ReplyError(reply, 400, "lead-off switch: \"ids\" must be an array of row ids");
    return false;
  }
  // An empty array passes. A bad element stops the loop with earlier ids already added: ["a", 5]
  // leaves "a" in "ids" and returns false, so the caller must drop the list.
  for (const auto& id : *idsMember) {
    if (!id.is_string()) {
      ReplyError(reply, 400, "lead-off switch: every element of \"ids\" must be a string");
      return false;
    }
    ids.push_back(id.get<std::string>());
  }
  on = onMember->get<bool>();
  return true;
}

}  // namespace

void AddLeadRoutes(Router& router) {
  router.Add("POST", "/api/lead/([^/]+)/inhibit",
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               nlohmann::json body;
               if (!ParseJsonObjectBody(request, reply, body)) return;
               bool on = false;
               std::vector<std::string> ids;
               if (!ReadRowSwitch(body, on, ids, reply)) return;
               // Held from here to the reply, because "airport" points into the shared state that
               // other handlers change under the same mutex. The body is parsed and checked
               // before, without the lock.
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AuthResult auth;
               if (!RequireValidToken(context.state, request, reply, auth)) return;
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               // An id listed twice just gets the same value again; an empty list writes no row
               // but still runs the steps below.
               for (const auto& id : ids) airport->leadOffRows[id] = on;
               airport->holdsStale = true;
               NoteLightingChanged(context.state, *airport);
               ReplyJson(reply, 200, nlohmann::json{{"ok", true}, {"on", on}, {"ids", ids}});
             });
}
