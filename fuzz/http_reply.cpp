// The status line and header lines of a reply as the HTTPS client collects
// them, with the few headers it hands on (entity tag, map revision,
// Retry-After). The input is cut into lines as a server sends them.
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/http/reply_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  ReplyHeaders headers;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    headers.AddLine(text.substr(start, next - start));
    start = next;
  }
  FuzzCheck(headers.status() >= 0 && headers.status() <= 999);
  for (const char* name : {"ETag", "X-VRN-Map-Revision"}) {
    const std::string value = LimitedHeaderValue(headers, name, 255);
    FuzzCheck(value.size() <= 255);
    for (const char c : value) FuzzCheck(static_cast<unsigned char>(c) < 0x80);
  }
  const int retryAfter = QueryRetryAfter(headers, 300);
  FuzzCheck(retryAfter >= 0 && retryAfter <= 300);
  headers.Find("Content-Type");
  return 0;
}
