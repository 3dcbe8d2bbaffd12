#include "service/lead_on_status.h"

#include <mutex>

#include "platform/http/https_client.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

using nlohmann::json;

bool IsLeadName(const std::string& name) { return name.rfind("LEAD-", 0) == 0; }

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
    if (IsLeadName(name) && value != false) {
      part.withheld.insert(name);
    } else {
      part.body[name] = value;
    }
  }
  return part;
}

void PostLeadOnStatus(const LeadOnStatusContext& context, const LightStatusPost& post, std::string& response) {
  const json document = json::parse(post.body, nullptr, false);
  if (document.is_discarded()) {
    WriteLogLine("light status POST " + post.airport + " dropped: the document is not JSON");
    return;
  }
  LeadOnStatusPart part;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    part = BuildLeadOnStatusPart(document, HasFreshLightStatus(lightStatusStamps, post.airport, NowSeconds()));
    for (const std::string& name : part.withheld) heldLeadOnKeys.insert(MakeCompositeKey(post.airport, name));
  }
  if (IsEmptyBody(part.body)) return;
  HttpPost(apiHost, 443, "/api/status/" + post.airport, part.body.dump(), response, context.token);
}
