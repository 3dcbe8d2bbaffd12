// Airport codes, runway names and the composite keys of every per-airport
// table. Pure; any thread.
//
// Key forms (0x1F is the unit separator):
//   key(ICAO, bar id)      bars, pending bar commands, re-lights, manual bars
//   key(ICAO, IHP id)      pending IHP commands (id without "IHP-")
//   key(ICAO, runway)      claim maps and intents, active runway sets
//   key(ICAO, light name)  INOP keys ("IHP-", "LEAD-", "REL-", "THL-" names)
//   key(ICAO, lead-on id)  the service's lead-on states (id without "LEAD-")
//   kind key               key(ICAO, runway) 0x1F "bar" | "thl" | "rel"
//   FTG key                ICAO "|" callsign
//   runway revision key    ICAO "|" runway
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr char kKeySeparator = '\x1F';

// The airport code, 0x1F and the name; neither part is checked or altered.
std::string MakeCompositeKey(std::string_view airport, std::string_view name);

// The airport part of a composite key: the text before the first 0x1F, or the
// whole key when it holds none.
std::string SplitCompositeKey(std::string_view key);

// The item part: the text after the first 0x1F, or the whole key without one.
std::string CompositeKeyItem(std::string_view key);

// The airport and the item of a composite key; a key without 0x1F reads as
// an empty airport with the whole key as the item.
struct KeyParts {
  std::string airport;
  std::string item;
};
KeyParts SplitItemKey(std::string_view key);

// Every field of a key joined with 0x1F, in order (one field without one).
std::vector<std::string> SplitKeyFields(std::string_view key);

// The key made printable: every 0x1F becomes '/', and what came from the
// service is cleaned and capped (CleanServiceText).
std::string KeyForDisplay(std::string_view key);

// The code used for an airport: a retired code becomes its current one;
// everything else (case included) is returned unchanged.
std::string NormalizeIcao(std::string_view code);

// True when the two codes name the same airport after NormalizeIcao.
bool SameAirportCode(std::string_view a, std::string_view b);

// The canonical runway designator ("9l" -> "09L", "27 R" -> "27R"), or the
// empty text when the input is not a designator of 1..36 with at most one of
// L, R, C, G.
std::string NormalizeRunwayName(std::string_view designator);

// True for a code that may go into a request path: 2 to 8 ASCII letters and
// digits.
bool IsPlausibleAirportCode(std::string_view code);

// True for a runway name from the service that may be kept or shown: 1 to
// 32 visible ASCII characters or blanks ("04/22", "07C/25C", "18"). Longer
// names or control bytes are no runway; they are not kept.
bool IsPlausibleRunwayName(std::string_view name);
