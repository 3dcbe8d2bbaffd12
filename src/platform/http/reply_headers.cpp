/*
 * Collects a reply's header lines in the order they arrive and answers lookups on them. Each
 * status line starts a new set, so an interim response's fields never mix with the final one's. A
 * blank line then marks the headers complete. The lookup helpers turn a missing or overlong field
 * into an empty string or 0.
 */
#include "platform/http/reply_headers.h"

#include <ctime>

#include "platform/http/retry_after.h"

namespace {

constexpr std::size_t kRetryAfterMaxChars = 127;

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "HTTP/1.1 200 OK" -> 200; 0 when the code is not three digits.
int ParseStatusLine(std::string_view line) {
  const auto space = line.find(' ');
  // Three characters must follow the space, which keeps the loop inside the line.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  // A longer code is refused, so "HTTP/1.1 2000" gives 0, while a line that ends right after the
  // digits passes.
  if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r' &&
      line[space + 4] != '\n') {
    return 0;
  }
  return code;
}

}  // namespace

void ReplyHeaders::AddLine(std::string_view line) {
  if (line.rfind("HTTP/", 0) == 0) {
    status_ = ParseStatusLine(line);
    complete_ = false;
    fields_.clear();
    return;
  }
  const std::string_view content = TrimBlanks(line);
  // A status line that could not be read left 0 here, which counts as final and completes the
  // headers.
  if (content.empty()) {
    // Interim responses (100 Continue and the like) are followed by the real one.
    if (status_ < 100 || status_ >= 200) complete_ = true;
    return;
  }
  // Only the first colon separates, so a value such as 10:20:30 stays whole; a line without one is
  // dropped.
  const auto colon = content.find(':');
  if (colon == std::string_view::npos) return;
  fields_.emplace_back(std::string(TrimBlanks(content.substr(0, colon))),
                       std::string(TrimBlanks(content.substr(colon + 1))));
}

// Of repeated fields the first one received wins.
std::optional<std::string> ReplyHeaders::Find(std::string_view name) const {
  for (const auto& [fieldName, value] : fields_) {
    if (SameNameIgnoringCase(fieldName, name)) return value;
  }
  return std::nullopt;
}

std::string LimitedHeaderValue(const ReplyHeaders& headers, std::string_view name,
                               std::size_t maxChars) {
  auto value = headers.Find(name);
  if (!value || value->size() > maxChars) return {};
  // One '?' replaces each byte outside ASCII, so the length checked above still holds.
  for (char& c : *value) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return *value;
}

int QueryRetryAfter(const ReplyHeaders& headers, int capSeconds) {
  auto value = headers.Find("Retry-After");
  if (!value || value->size() > kRetryAfterMaxChars) return 0;
  for (char& c : *value) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return ParseRetryAfter(*value, static_cast<std::int64_t>(std::time(nullptr)), capSeconds);
}
