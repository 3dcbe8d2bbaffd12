/*
 * Drops control bytes and shortens text to a byte cap, measuring after the drop so removed bytes
 * use none of it.
 */
#include "util/service_text.h"

namespace {

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A UTF-8 continuation byte (10xxxxxx).
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string CutAtCharBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte left out. With "aé" (3 bytes) cut to 2 it is a continuation byte,
  // so end steps back to 1 and "a" remains.
  std::size_t end = maxBytes;
  // Back to the first byte of the character that the cut would split.
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  return std::string(text.substr(0, end));
}

std::string CleanServiceText(std::string_view text, std::size_t maxBytes) {
  std::string clean;
  clean.reserve(text.size() < maxBytes ? text.size() : maxBytes + 4);
  for (const char c : text) {
    if (IsControlByte(static_cast<unsigned char>(c))) continue;
    clean.push_back(c);
    if (clean.size() > maxBytes + 4) break;  // enough to know it is cut
  }
  if (clean.size() <= maxBytes) return clean;
  constexpr std::string_view kMark = "...";
  // No room for the mark: the text is cut without it. Otherwise a cap of 10 leaves 7 bytes and the
  // dots.
  if (maxBytes < kMark.size()) return CutAtCharBoundary(clean, maxBytes);
  return CutAtCharBoundary(clean, maxBytes - kMark.size()) + std::string(kMark);
}

bool NeedsCleaning(std::string_view text, std::size_t maxBytes) {
  if (text.size() > maxBytes) return true;
  for (const char c : text) {
    if (IsControlByte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}
