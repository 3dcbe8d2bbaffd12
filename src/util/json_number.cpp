#include "util/json_number.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

// The library's own digit generator (what its dump calls) gives the very
// digits it writes: it is not always the shortest form (82.49267999999999
// where the shortest is 82.49268), so a shortest-digits conversion would not
// give the same text.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11,
              "check that the library's dump still writes reals with detail::to_chars");

void AppendJsonInteger(std::string& out, long long value) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendJsonReal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];  // the size of the library's own number buffer
  const char* const end = nlohmann::detail::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(end - text));
}
