/*
 * Turns members of a JSON settings object into C++ values. The typed readers fetch through Member,
 * which hides absent and null members, so those give the fallback silently, while a value of the
 * wrong type gives the fallback and leaves its key in ignored. Colours follow the same rule but
 * look the member up themselves, since Member is private. Integers too large for 32 bits are
 * clamped, not rejected.
 */
#include "config/settings_reader.h"

#include <cmath>
#include <limits>

#include "config/palette.h"

using nlohmann::json;

namespace {
// A double holds both limits exactly, so comparing with them and casting them to 64-bit integers
// loses nothing.
constexpr double kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();
}  // namespace

std::int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  // The limits are tested before the cast because casting an out-of-range double to an integer is
  // undefined; infinities end here too. 3e9 gives 2147483647, and -2.9 passes both tests and gives
  // -2.
  if (truncated <= kIntMin) return std::numeric_limits<std::int32_t>::min();
  if (truncated >= kIntMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(truncated);
}

const json* SettingsReader::Member(const std::string& key) const {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  if (it == value.end() || it->is_null()) return nullptr;
  return &*it;
}

bool SettingsReader::Has(const std::string& key) const {
  return value.is_object() && value.contains(key);
}

std::int32_t SettingsReader::ReadIntSetting(const std::string& key, std::int32_t fallback) {
  const json* member = Member(key);
  if (!member) return fallback;
  if (member->is_boolean()) return member->get<bool>() ? 1 : 0;
  // Unsigned must be tested first: is_number_integer is true for unsigned values as well, and one
  // beyond the int64 range would turn negative when read as int64. 3000000000 gives 2147483647.
  if (member->is_number_unsigned()) {
    const auto n = member->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(kIntMax) ? std::numeric_limits<std::int32_t>::max()
                                                   : static_cast<std::int32_t>(n);
  }
  if (member->is_number_integer()) {
    const auto n = member->get<std::int64_t>();
    if (n < static_cast<std::int64_t>(kIntMin)) return std::numeric_limits<std::int32_t>::min();
    if (n > static_cast<std::int64_t>(kIntMax)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n);
  }
  // NaN is kept out here so that it is noted and gives the fallback; SaturateToInt32 alone would
  // turn it into 0.
  if (member->is_number_float() && !std::isnan(member->get<double>())) {
    return SaturateToInt32(member->get<double>());
  }
  ignored.push_back(key);
  return fallback;
}

double SettingsReader::ReadRealSetting(const std::string& key, double fallback) {
  const json* member = Member(key);
  if (!member) return fallback;
  if (member->is_number() && std::isfinite(member->get<double>())) return member->get<double>();
  ignored.push_back(key);
  return fallback;
}

std::string SettingsReader::ReadTextSetting(const std::string& key, const std::string& fallback) {
  const json* member = Member(key);
  if (!member) return fallback;
  if (member->is_string()) return member->get<std::string>();
  ignored.push_back(key);
  return fallback;
}

bool SettingsReader::ReadFlagSetting(const std::string& key, bool fallback) {
  const json* member = Member(key);
  if (!member) return fallback;
  if (member->is_boolean()) return member->get<bool>();
  ignored.push_back(key);
  return fallback;
}

COLORREF ReadColourSetting(SettingsReader& reader, const std::string& key, COLORREF fallback) {
  if (!reader.value.is_object()) return fallback;
  const auto it = reader.value.find(key);
  if (it == reader.value.end() || it->is_null()) return fallback;
  std::int32_t red = 0, green = 0, blue = 0;
  bool fromText = false;
  if (!ParseColour(*it, red, green, blue, fromText)) {
    reader.ignored.push_back(key);
    return fallback;
  }
  return RGB(red, green, blue);
}

json ColourToJson(COLORREF colour) {
  return json::array({GetRValue(colour), GetGValue(colour), GetBValue(colour)});
}
