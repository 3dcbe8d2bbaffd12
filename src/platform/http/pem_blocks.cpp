#include "platform/http/pem_blocks.h"

std::vector<std::string_view> PemBlocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  std::size_t at = 0;
  while (true) {
    const std::size_t begin = text.find("-----BEGIN ", at);
    if (begin == std::string_view::npos) break;
    const std::size_t endMark = text.find("-----END ", begin);
    if (endMark == std::string_view::npos) break;
    const std::size_t lineEnd = text.find('\n', endMark);
    const std::size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    blocks.push_back(text.substr(begin, end - begin));
    at = end;
  }
  return blocks;
}
