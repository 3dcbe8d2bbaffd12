/*
 * Finds blocks by their BEGIN and END marks alone and leaves the position unchanged when no whole
 * block follows.
 */
#include "platform/http/pem_blocks.h"

std::string_view NextPemBlock(std::string_view text, std::size_t& at) {
  const std::size_t begin = text.find("-----BEGIN ", at);
  if (begin == std::string_view::npos) return {};
  const std::size_t endMark = text.find("-----END ", begin);
  if (endMark == std::string_view::npos) return {};
  const std::size_t lineEnd = text.find('\n', endMark);
  // The last END line may lack its newline.
  const std::size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
  at = end;
  return text.substr(begin, end - begin);
}
