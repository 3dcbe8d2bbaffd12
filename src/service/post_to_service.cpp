#include "service/post_to_service.h"

#include "platform/http/https_client.h"
#include "state/shared_state.h"
#include "util/log.h"

bool PostToService(const std::string& path, const nlohmann::json& body, std::string& response,
                   const std::string& token, int* status) {
  if (status) *status = 0;
  std::string text;
  try {
    text = body.dump();
  } catch (const nlohmann::json::type_error& e) {
    WriteLogLine("POST " + path + " not sent: " + e.what());
    return false;
  }
  return HttpPost(apiHost, 443, path, text, response, token, status);
}

std::optional<nlohmann::json> ParseReply(const std::string& body) {
  nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

std::string ReplyErrorText(const std::string& body) {
  const std::optional<nlohmann::json> document = ParseReply(body);
  if (!document || !document->is_object()) return "";
  const auto error = document->find("error");
  return error != document->end() && error->is_string() ? error->get<std::string>() : "";
}
