/*
 * Pure string helpers that copy their result, except the trimmed view, which points into the
 * caller's text and must not outlive it.
 */
#include "util/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

std::string_view TrimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // first was found, so this search finds at least that same character.
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string TrimBlanks(std::string_view text) { return std::string(TrimmedBlanks(text)); }

std::vector<std::string> SplitAtSlash(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c != '/') {
      current += c;
    } else if (!current.empty()) {
      parts.push_back(std::move(current));
      // A moved-from string has an unspecified value; clearing it makes it a known empty start for
      // the next part.
      current.clear();
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::string StripLeadingZeros(std::string_view text) {
  size_t pos = 0;
  while (pos + 1 < text.size() && text[pos] == '0') ++pos;
  return std::string(text.substr(pos));
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char
  // for bytes from 0x80 up.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  decimals = decimals < 0 ? 0 : decimals > 17 ? 17 : decimals;
  // The first call only measures. The buffer gets one more byte for the terminator, which the
  // resize drops again.
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (length <= 0) return "-";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.resize(static_cast<std::size_t>(length));
  // A negative value that rounds to zero prints as "-0" (or "-0.0").
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}
