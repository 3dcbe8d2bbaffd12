// Small text helpers used across every subsystem. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Without leading and trailing blanks and tabs; other white space stays.
std::string TrimBlanks(std::string_view text);
// The same as a view into `text`, for callers that only compare it.
std::string_view TrimmedBlanks(std::string_view text);

// The non-empty parts between '/' characters: "a//b/" gives {"a", "b"}.
std::vector<std::string> SplitAtSlash(std::string_view text);

// Without leading '0' characters, keeping the last character: "007" -> "7",
// "00" -> "0", "09L" -> "9L".
std::string StripLeadingZeros(std::string_view text);

// The text with ASCII letters lowered or raised; other bytes stay.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// `value` with `decimals` digits after the point ("%.*f"), as long as it
// takes: 1e300 gives all 301 digits. A value that is not finite gives "-";
// "-0" comes out as "0".
std::string FormatFixed(double value, int decimals);
