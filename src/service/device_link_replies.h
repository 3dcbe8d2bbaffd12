// The service's answers to a device link, read into plain records. Pure.
#pragma once

#include <string>

// What "/api/link/start" answered. Absent members are empty.
struct LinkStartReply {
  std::string code;
  std::string secret;
  std::string shortCode;  // "short"
  std::string url;
};

// Reads the start reply; false when the text is not one JSON object or one
// of "code", "secret", "short" and "url" is present but not a text.
bool ReadLinkStartReply(const std::string& body, LinkStartReply& reply);

// What one poll of "/api/link/poll" answered with a 2xx status.
enum class LinkPollAnswer {
  unreadable,  // not a JSON object, or "status" / "token" not a text: the link runs on
  pending,     // anything but "status": "ready" with a token: the link runs on
  ready,       // approved; `token` holds the service's text as sent
};
LinkPollAnswer ReadLinkPollReply(const std::string& body, std::string& token);

// True for a sign-in page the browser may be handed: https, visible ASCII
// only. Anything else (another scheme, a path on this computer, blanks or
// control bytes) is not opened.
bool IsSignInPageUrl(const std::string& url);
