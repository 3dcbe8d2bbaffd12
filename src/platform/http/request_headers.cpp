/*
 * Turns a request's optional parts into header lines by plain concatenation and, separately,
 * checks the parts themselves. BuildRequestHeaderLines checks nothing, so RequestRefusalReason has
 * to come back empty for the same token and entity tag before its lines are used.
 */
#include "platform/http/request_headers.h"

std::vector<std::string> BuildRequestHeaderLines(const std::string& body, const std::string& token,
                                                 const std::string& ifNoneMatch) {
  std::vector<std::string> lines;
  if (!body.empty()) lines.push_back("Content-Type: application/json");
  if (!token.empty()) lines.push_back("Authorization: Bearer " + token);
  if (!ifNoneMatch.empty()) lines.push_back("If-None-Match: " + ifNoneMatch);
  return lines;
}

bool IsVisibleAscii(std::string_view text) {
  for (unsigned char c : text) {
    // Space (0x20) and DEL (0x7F) lie just outside the range, so a CR, LF or blank inside a token,
    // tag or path is refused.
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

namespace {

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool IsPlainHost(const std::string& host) {
  // 253 characters is the longest DNS name in text form. A colon is refused below, so neither a
  // port nor an IPv6 literal gets in through the host.
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    if (!IsHostCharacter(c)) return false;
  }
  return true;
}

}  // namespace

std::string RequestRefusalReason(const std::string& host, int port, const std::string& path,
                                 const std::string& token, const std::string& ifNoneMatch) {
  if (!IsPlainHost(host)) return "the host name is not a plain DNS name";
  if (port < 1 || port > 65535) return "the port is out of range";
  if (path.empty() || path.front() != '/' || !IsVisibleAscii(path)) {
    return "the path is not an absolute path of visible ASCII";
  }
  if (!IsVisibleAscii(token)) return "the token holds a byte outside visible ASCII";
  if (!IsVisibleAscii(ifNoneMatch)) return "the entity tag holds a byte outside visible ASCII";
  return {};
}
