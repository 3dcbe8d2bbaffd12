#include "service/lead_off_inhibit.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "state/lead_off_switches.h"
#include "state/shared_state.h"
#include "util/log.h"

std::vector<std::string> ReadLeadOffRowIds(const std::string& body) {
  std::vector<std::string> ids;
  const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (!document.is_object()) return ids;
  auto list = document.find("ids");
  if (list == document.end() || !list->is_array()) return ids;
  for (const auto& id : *list) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

void PostLeadOffInhibit(const std::string& token, const LeadOffInhibitPost& post, std::string& response) {
  int status = 0;
  if (HttpPost(apiHost, 443, "/api/lead/" + post.airport + "/inhibit", post.body, response, token, &status)) return;
  const std::vector<std::string> ids = ReadLeadOffRowIds(post.body);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ForgetLeadOffRowSwitches(post.airport, ids);
  }
  WriteLogLine("lead-off " + post.airport + ": " + std::to_string(ids.size()) + " row(s) NOT switched (" +
               (status == 0 ? std::string("no answer") : "HTTP " + std::to_string(status)) + ") - retrying");
}
