// The small readers of the GRP map text: coordinates in either notation,
// colon-separated fields and named colours. Pure; any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Result of reading one coordinate: `error` is "" on success, "empty" for an
// empty text and "bad" otherwise.
struct GrpCoordinate {
  std::string error;
  double degrees = 0;
  bool ok() const { return error.empty(); }
};

// "N043.06.25.148" style (hemisphere letter N, S, E or W in upper case, then
// degrees.minutes.seconds; S and W negative), or a plain number that the
// standard conversion reads whole. Values that are not finite, or beyond
// +-1e9 degrees, are "bad": they could not be written to the document.
GrpCoordinate ParseGrpCoordinate(std::string_view text);

// The fields between ':' characters, empty ones kept; a text without ':'
// (also an empty one) is one field.
std::vector<std::string_view> SplitAtColons(std::string_view text);

// Named colours of COLORDEF lines: lower-case trimmed name -> "rgb(r,g,b)".
using GrpColorDefs = std::map<std::string, std::string, std::less<>>;

// The colour a COLOR line names: its definition (looked up by the name with
// blanks trimmed, in lower case), or the default grey "#888" for a name
// nobody defined.
std::string LookupGrpColor(const GrpColorDefs& colorDefs, std::string_view name);
