/*
 * Reads the small parts of GRP lines: coordinates, colon-separated fields and colour names.
 * Failures come back as values, an error word or the default grey, so the parser can skip a bad
 * line and go on. The split fields are views into the caller's text and must not outlive it.
 */
#include "groundmap/grp_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/text.h"

namespace {

constexpr double kLargestDegrees = 1e9;

GrpCoordinate Bad() { return {"bad", 0}; }

GrpCoordinate Checked(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kLargestDegrees) return Bad();
  return {"", value};
}

}  // namespace

GrpCoordinate ParseGrpCoordinate(std::string_view text) {
  if (text.empty()) return {"empty", 0};
  // The conversions below need a terminated copy.
  const std::string copy(text);
  const char first = copy[0];
  if (first == 'N' || first == 'S' || first == 'E' || first == 'W') {
    int degrees = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(copy.c_str() + 1, "%d.%d.%lf", &degrees, &minutes, &seconds) != 3) return Bad();
    double value = degrees + minutes / 60.0 + seconds / 3600.0;
    if (first == 'S' || first == 'W') value = -value;
    return Checked(value);
  }
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0') return Bad();
  return Checked(value);
}

std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    // The last field has no colon after it, so "a::b" gives "a", "", "b".
    if (colon == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
}

std::string LookupGrpColor(const GrpColorDefs& colorDefs, std::string_view name) {
  const auto it = colorDefs.find(LowerAscii(TrimBlanks(name)));
  return it == colorDefs.end() ? std::string("#888") : it->second;
}
