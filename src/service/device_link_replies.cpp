/*
 * Turns reply bodies into plain values: each reader parses the text, insists on an object, then
 * takes its members through one helper that tells absent from wrongly typed.
 */
#include "service/device_link_replies.h"

#include <nlohmann/json.hpp>

#include "platform/http/request_headers.h"
#include "util/outside_json.h"

namespace {

// A text member of `object`: empty when absent, false when of another type.
bool TextMember(const nlohmann::json& object, const char* key, std::string& value) {
  const auto it = object.find(key);
  if (it == object.end()) {
    value.clear();
    return true;
  }
  if (!it->is_string()) return false;
  value = it->get<std::string>();
  return true;
}

}  // namespace

bool ReadLinkStartReply(const std::string& body, LinkStartReply& reply) {
  const nlohmann::json document = ParseOutsideJson(body);
  // A lookup in an array or number finds nothing, so without this test such a reply would pass
  // with four empty members.
  if (!document.is_object()) return false;
  LinkStartReply read;
  if (!TextMember(document, "code", read.code) || !TextMember(document, "secret", read.secret) ||
      !TextMember(document, "short", read.shortCode) || !TextMember(document, "url", read.url)) {
    return false;
  }
  // Handed over only once all four members are read, so a failure leaves the caller's record
  // untouched.
  reply = std::move(read);
  return true;
}

LinkPollAnswer ReadLinkPollReply(const std::string& body, std::string& token) {
  const nlohmann::json document = ParseOutsideJson(body);
  if (!document.is_object()) return LinkPollAnswer::unreadable;
  std::string status;
  if (!TextMember(document, "status", status)) return LinkPollAnswer::unreadable;
  // An absent status reads as empty and so counts as pending; `token` is not touched.
  if (status != "ready") return LinkPollAnswer::pending;
  if (!TextMember(document, "token", token)) return LinkPollAnswer::unreadable;
  return token.empty() ? LinkPollAnswer::pending : LinkPollAnswer::ready;
}

bool IsSignInPageUrl(const std::string& url) {
  return url.rfind("https://", 0) == 0 && url.size() > 8 && IsVisibleAscii(url);
}
