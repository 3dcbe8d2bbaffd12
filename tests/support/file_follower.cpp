/*
 * Reads a growing file piece by piece, carrying a byte offset and an unfinished last line from one
 * call to the next. The log follower converts each new line once and keeps it, so a prefix is
 * found even if its line came in an earlier look.
 */
#include "support/file_follower.h"

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

std::vector<std::string> FileFollower::NewLines() {
  std::vector<std::string> lines;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return lines;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  if (size < offset_) {
    offset_ = 0;
    partial_.clear();
  }
  if (size == offset_) return lines;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string chunk(static_cast<std::size_t>(size - offset_), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  // A read may deliver less than asked for. Trimming to the real count keeps `offset_` at the
  // first unread byte.
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  offset_ += chunk.size();
  partial_ += chunk;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(partial_.substr(start, end - start));
  // From "ab\ncd" the loop returns "ab", and "cd" stays here until its newline arrives.
  partial_.erase(0, start);
  return lines;
}

bool ProductLogFollower::Has(const std::string& prefix) {
  for (const std::string& line : file_.NewLines()) lines_.push_back(ProductLogText(line));
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}
