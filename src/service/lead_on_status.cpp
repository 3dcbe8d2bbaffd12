/*
 * Splits a light-status document by freshness, posts what may go out and reports how that ended.
 * PostLeadOnStatus takes the split from BuildLeadOnStatusPart under stateMutex and releases the
 * lock before the request, so a slow service does not block the other users of the shared state.
 * The answer carries the posted part, so the caller can tell sent lights from withheld ones.
 */
#include "service/lead_on_status.h"

#include <mutex>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/reply_readers.h"
#include "service/token_auth.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"

namespace {

using nlohmann::json;

// A search from the end limited to position 0 matches only a prefix.
bool IsLeadName(const std::string& name) { return name.rfind("LEAD-", 0) == 0; }

// A number, text or boolean is not empty and would be posted.
bool IsEmptyBody(const json& body) {
  return body.is_null() || ((body.is_object() || body.is_array()) && body.empty());
}

}  // namespace

LeadOnStatusPart BuildLeadOnStatusPart(const json& document, bool fresh) {
  LeadOnStatusPart part;
  if (fresh || !document.is_object()) {
    part.body = document;
    return part;
  }
  auto id = document.find("id");
  if (id != document.end() && id->is_string() && IsLeadName(id->get<std::string>())) {
    auto on = document.find("on");
    // A command without "on" is withheld like an ON, as only an explicit false is known to switch
    // nothing on.
    if (on != document.end() && *on == false) {
      part.body = document;
    } else {
      part.body = json::object();
      part.withheld.insert(id->get<std::string>());
    }
    return part;
  }
  part.body = json::object();
  for (const auto& [name, value] : document.items()) {
    // When not fresh, {"LEAD-A": true, "LEAD-B": false, "REL-1": true} goes out as LEAD-B and
    // REL-1, and LEAD-A is withheld.
    if (IsLeadName(name) && value != false) {
      part.withheld.insert(name);
    } else {
      part.body[name] = value;
    }
  }
  return part;
}

LightStatusAnswer PostLeadOnStatus(const LeadOnStatusContext& context, const std::string& airport,
                                   const json& document, std::string& response) {
  LightStatusAnswer answer;
  LeadOnStatusPart part;
  {
    // Freshness is judged and the withheld names are recorded under one lock, so no other holder
    // sees the one without the other.
    std::lock_guard<std::mutex> lock(stateMutex);
    part = BuildLeadOnStatusPart(document, HasFreshLightStatus(lightStatusStamps, airport, NowSeconds()));
    for (const std::string& name : part.withheld) heldLeadOnKeys.insert(MakeCompositeKey(airport, name));
  }
  // The withheld names are already recorded here, so returning early loses none; the caller sees
  // sent as false.
  if (IsEmptyBody(part.body)) return answer;
  answer.sent = true;
  answer.began = NowSeconds();
  // Made before the request, so that the result is booked against the token generation the post
  // was sent with.
  const AuthTicket ticket = MakeWriteTicket(context.tokenGeneration);
  const bool ok = HttpPost(apiHost, 443, "/api/status/" + airport, part.body.dump(), response, context.token,
                           &answer.status, nullptr, &answer.retryAfter);
  NoteAuthorizedResult(ticket, answer.status, response);
  answer.posted = std::move(part.body);
  // The service echoes the lights it serves: a 2xx that is no such document
  // (a proxy's page, say) did not come from it.
  if (ok) answer.served = ParseOutsideJson(response);
  // A 2xx with another body is not taken although ok is true; error then stays empty and status
  // keeps the 2xx.
  answer.taken = ok && answer.served.is_object();
  if (!ok) answer.error = ReplyErrorText(response);
  return answer;
}
