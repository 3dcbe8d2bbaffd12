// Collects the status and header lines of a reply as they arrive, so the
// client knows whether a response arrived at all and can read the few headers
// it hands to callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ReplyHeaders {
 public:
  // Feeds one raw header line as received (CR LF included or not). A status
  // line starts a new response and forgets the headers of an interim (1xx)
  // or proxy one; the blank line ends the header block.
  void AddLine(std::string_view line);

  // The headers of a final (non-1xx) response were received completely.
  bool complete() const { return complete_; }
  // The status of the last status line; 0 when it could not be read.
  int status() const { return status_; }

  // The first header named `name` (any case), trimmed; none when absent.
  std::optional<std::string> Find(std::string_view name) const;

 private:
  int status_ = 0;
  bool complete_ = false;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// The header's value when it has at most `maxChars` characters, with every
// byte outside ASCII replaced by '?'; empty when it is absent or longer.
std::string LimitedHeaderValue(const ReplyHeaders& headers, std::string_view name,
                               std::size_t maxChars);

// The reply's Retry-After in seconds, 0..capSeconds: 0 when absent or longer
// than 127 characters, else ParseRetryAfter with the current calendar time.
int QueryRetryAfter(const ReplyHeaders& headers, int capSeconds);
