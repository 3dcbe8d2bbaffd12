/*
 * Serialises a JSON body and hands it to the HTTPS client, turning a body that cannot be
 * serialised into an ordinary failed post.
 */
#include "service/post_to_service.h"

#include "platform/http/https_client.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"
#include "util/outside_json.h"

bool PostToService(const std::string& path, const nlohmann::json& body, std::string& response,
                   const std::string& token, int* status, int* retryAfter, bool* wentOut) {
  // Set before dump(), so that the early return below leaves these outputs defined.
  if (status) *status = 0;
  if (retryAfter) *retryAfter = 0;
  if (wentOut) *wentOut = false;
  std::string text;
  try {
    text = body.dump();
  } catch (const nlohmann::json::type_error& e) {
    WriteLogLine("POST " + path + " not sent: " + e.what());
    return false;
  }
  return HttpPost(apiHost, 443, path, text, response, token, status, wentOut, retryAfter);
}

