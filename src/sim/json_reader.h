// Strict reading of the sim's JSON inputs. Every accessor knows where its value
// sits ("traffic[0].track[1].lat"), so a wrong type, a missing key or an
// unknown key becomes an InputError that says what was expected where.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sim/input_error.h"

// "an object", "a text", "a number", ... for messages.
std::string DescribeJsonType(const nlohmann::json& value);

// Throws InputError "<path>: expected <expected>, found <what value is>".
[[noreturn]] void FailAt(const std::string& path, const std::string& expected,
                         const nlohmann::json& value);
// Throws InputError "<path>: <message>".
[[noreturn]] void FailAt(const std::string& path, const std::string& message);

// The path of a member or element below `path`.
std::string MemberPath(const std::string& path, std::string_view key);
std::string ElementPath(const std::string& path, std::size_t index);

// Plain values at `path`; each throws InputError unless the value fits.
double ReadNumber(const nlohmann::json& value, const std::string& path);
int ReadInteger(const nlohmann::json& value, const std::string& path);
bool ReadBool(const nlohmann::json& value, const std::string& path);
std::string ReadText(const nlohmann::json& value, const std::string& path);
// Throws InputError unless latitude is within -90..90 and longitude within
// -180..180.
void CheckLatLon(double latitude, double longitude, const std::string& path);
// [latitude, longitude] within the globe's ranges.
void ReadLatLon(const nlohmann::json& value, const std::string& path, double* latitude,
                double* longitude);
// Checks that `value` is an array and returns it.
const nlohmann::json& ReadArray(const nlohmann::json& value, const std::string& path);

// An object being read. `value` must outlive it.
class JsonObject {
 public:
  // Throws InputError unless `value` is an object.
  JsonObject(const nlohmann::json& value, std::string path);

  // Throws InputError naming the first member whose key is not in `allowed`,
  // so a misspelt key never passes silently.
  void AllowOnly(std::initializer_list<std::string_view> allowed) const;

  bool Has(std::string_view key) const;
  // The member; throws InputError "<path>.<key>: required, <what>" when absent.
  const nlohmann::json& Required(std::string_view key, std::string_view what) const;
  std::string PathOf(std::string_view key) const { return MemberPath(path_, key); }
  const std::string& path() const { return path_; }
  const nlohmann::json& value() const { return value_; }

  double Number(std::string_view key, std::string_view what) const;
  double NumberOr(std::string_view key, double fallback) const;
  int IntegerOr(std::string_view key, int fallback) const;
  bool BoolOr(std::string_view key, bool fallback) const;
  std::string Text(std::string_view key, std::string_view what) const;
  std::string TextOr(std::string_view key, const std::string& fallback) const;

 private:
  const nlohmann::json& value_;
  std::string path_;
};
