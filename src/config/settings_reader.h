// Reading one key of a settings object with its default. Pure: works on the
// value it is given and holds no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gdi/wintypes.h"

// The reading context of one apply: the object being applied and the key
// paths it had to ignore, in the order met.
struct SettingsReader {
  explicit SettingsReader(const nlohmann::json& settings) : value(settings) {}
  // The reader keeps a reference: a temporary would be gone before the reads.
  explicit SettingsReader(nlohmann::json&&) = delete;

  const nlohmann::json& value;  // read only; must outlive the reader
  std::vector<std::string> ignored;

  // Each returns the member `key` converted, or `fallback` when the value is
  // not an object, has no such member or it is null (nothing noted), or the
  // member does not convert (the key is noted).
  //
  // An integer accepts a JSON integer, a real (truncated toward zero) or a
  // boolean (1 or 0); values beyond 32 bits saturate.
  std::int32_t ReadIntSetting(const std::string& key, std::int32_t fallback);
  // Any finite JSON number, not a boolean.
  double ReadRealSetting(const std::string& key, double fallback);
  // A JSON string only.
  std::string ReadTextSetting(const std::string& key, const std::string& fallback);
  // A JSON boolean only.
  bool ReadFlagSetting(const std::string& key, bool fallback);

  // True when the object has a member `key` (null included).
  bool Has(const std::string& key) const;

 private:
  // The member to convert, or nullptr when the default applies unnoted.
  const nlohmann::json* Member(const std::string& key) const;
};

// A colour key: ParseColour's array or hex text; red in the low byte.
COLORREF ReadColourSetting(SettingsReader& reader, const std::string& key, COLORREF fallback);

// [red, green, blue] as three integers.
nlohmann::json ColourToJson(COLORREF colour);

// The nearest 32-bit integer to a real truncated toward zero (NaN gives 0).
std::int32_t SaturateToInt32(double value);
