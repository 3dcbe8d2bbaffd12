// Stand-in until the HTTPS client lands: every request fails without an answer.
#include "platform/http/https_client.h"

#include "platform/sys/system.h"

bool HttpGet(const std::string&, int, const std::string&, std::string& response, const std::string&) {
  // Emptied so that a caller reusing the string cannot take an earlier reply for this one.
  response.clear();
  return false;
}
bool HttpGetWithHeaders(const std::string&, int, const std::string&, std::string& response,
                        const std::string&, const std::string&, int* status, std::string* etag,
                        std::string* mapRevision, int* retryAfter) {
  response.clear();
  // Each out-pointer may be null; those given are reset, so no value of an earlier request
  // survives.
  if (status) *status = 0;
  if (etag) etag->clear();
  if (mapRevision) mapRevision->clear();
  if (retryAfter) *retryAfter = 0;
  return false;
}
// Nothing is sent, so false here never leaves open whether the server acted on the POST.
bool HttpPost(const std::string&, int, const std::string&, const std::string&, std::string& response,
              const std::string&, int* status) {
  response.clear();
  if (status) *status = 0;
  return false;
}
void OpenInBrowser(const std::string& url) { OpenUrlInBrowser(url); }
