/*
 * Takes the row ids out of a lead-off body and posts such a body for one airport. The two
 * functions are independent: the caller reads the ids itself to know which rows an answer
 * concerns.
 */
#include "service/lead_off_inhibit.h"

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "state/shared_state.h"
#include "util/outside_json.h"

std::vector<std::string> ReadLeadOffRowIds(const std::string& body) {
  std::vector<std::string> ids;
  const nlohmann::json document = ParseOutsideJson(body);
  if (!document.is_object()) return ids;
  auto list = document.find("ids");
  if (list == document.end() || !list->is_array()) return ids;
  for (const auto& id : *list) {
    // An entry that is not a string is skipped and the rest still count: ["a", 5, "b"] gives a and
    // b. Duplicates stay.
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

LeadOffAnswer PostLeadOffInhibit(const std::string& token, const LeadOffInhibitPost& post, std::string& response) {
  LeadOffAnswer answer;
  answer.ok = HttpPost(apiHost, 443, "/api/lead/" + post.airport + "/inhibit", post.body, response, token,
                       &answer.status, nullptr, &answer.retryAfter);
  return answer;
}
