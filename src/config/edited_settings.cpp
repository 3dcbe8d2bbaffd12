/*
 * Turns the text typed for one numeric setting into a range-limited value, stores it and saves the
 * settings. ApplyEditedSetting maps the function id to a settings key, stops early when that key
 * is pinned, and otherwise passes the text to StoreEditedValue, which parses it with one of the
 * two readers and clamps it before writing. An id has to be present in both switches, the one that
 * gives the key and the one that stores the value. The FTG distances are written under stateMutex,
 * so the caller must not already hold it.
 */
#include "config/edited_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "state/shared_state.h"

namespace {

// The text from its first character that is neither a blank nor a tab, as a
// NUL-terminated copy for the C readers.
std::string TextAfterBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// Stores the edited value. False when the text holds no usable number.
bool StoreEditedValue(int functionId, std::string_view text) {
  long long whole = 0;
  double real = 0.0;
  switch (functionId) {
    case kEditThlHorizon:
      if (!ReadLeadingInteger(text, whole)) return false;
      thlEngine.horizon = static_cast<double>(std::clamp<long long>(whole, 3, 30));
      return true;
    case kEditLeadMiniSec:
      if (!ReadLeadingInteger(text, whole)) return false;
      leadMiniSec.exchange(static_cast<std::int32_t>(std::clamp<long long>(whole, 0, 600)));
      return true;
    case kEditRelCantic:
      if (!ReadLeadingDecimal(text, real)) return false;
      relEngine.relCantic = std::clamp(real, 1.0, 8.0);
      return true;
    case kEditRelAirborne:
      if (!ReadLeadingDecimal(text, real)) return false;
      relEngine.relAirborne = std::clamp(real, 100.0, 600.0);
      return true;
    case kEditRelDepSpd:
      if (!ReadLeadingDecimal(text, real)) return false;
      // The limits are in knots, as typed, so the clamp comes before the conversion: 45 becomes 30
      // knots and only then metres per second.
      relEngine.relDepSpd = std::clamp(real, 0.0, 30.0) * kMetresPerSecondPerKnot;
      return true;
    case kEditRelArrWin:
      if (!ReadLeadingDecimal(text, real)) return false;
      relEngine.relArrWin = std::clamp(real, 10.0, 120.0);
      return true;
    case kEditFtgBehind:
    case kEditFtgAhead: {
      if (!ReadLeadingInteger(text, whole)) return false;
      const bool behind = functionId == kEditFtgBehind;
      // Both distances share this branch but not their limits: 250 is cut to 200 behind and stays
      // 250 ahead, while 10 stays 10 behind and is raised to 30 ahead.
      const auto metres = static_cast<std::int32_t>(std::clamp<long long>(whole, behind ? 0 : 30, behind ? 200 : 600));
      std::lock_guard<std::mutex> lock(stateMutex);
      (behind ? ftgBehind : ftgAhead) = metres;
      return true;
    }
    default:
      return false;
  }
}

const char* EditedSettingKey(int functionId) {
  switch (functionId) {
    case kEditThlHorizon: return "thlHorizon";
    case kEditLeadMiniSec: return "leadMiniSec";
    case kEditRelCantic: return "relCantic";
    case kEditRelAirborne: return "relAirborne";
    case kEditRelDepSpd: return "relDepSpd";
    case kEditRelArrWin: return "relArrWin";
    case kEditFtgBehind: return "ftgBehind";
    case kEditFtgAhead: return "ftgAhead";
    default: return nullptr;
  }
}

}  // namespace

bool ReadLeadingInteger(std::string_view text, long long& value) {
  const std::string digits = TextAfterBlanks(text);
  if (digits.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno only on failure, so an ERANGE left by an earlier call would otherwise
  // reject a good number.
  errno = 0;
  const long long read = std::strtoll(digits.c_str(), &end, 10);
  // An end pointer that has not moved means no digits were found. Text after the number is
  // accepted, so "12.7" reads as 12.
  if (end == digits.c_str() || errno == ERANGE) return false;
  // A number beyond 32 bits is refused, not clamped: 3000000000 leaves the setting as it was.
  if (read < std::numeric_limits<std::int32_t>::min() || read > std::numeric_limits<std::int32_t>::max())
    return false;
  value = read;
  return true;
}

bool ReadLeadingDecimal(std::string_view text, double& value) {
  const std::string digits = TextAfterBlanks(text);
  if (digits.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(digits.c_str(), &end);
  // "inf" and "nan" read as numbers too, and a value past the range as one
  // of them: none of them is a setting.
  if (end == digits.c_str() || errno == ERANGE || !std::isfinite(read)) return false;
  value = read;
  return true;
}

bool ApplyEditedSetting(int functionId, std::string_view text) {
  const char* key = EditedSettingKey(functionId);
  if (!key) return false;
  if (IsSettingPinned(key)) return true;
  // The result is dropped on purpose of the contract: text without a usable number changes
  // nothing, yet the settings are saved and the id counts as handled.
  StoreEditedValue(functionId, text);
  SaveSettings();
  return true;
}
