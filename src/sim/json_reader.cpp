/*
 * Checked conversion from nlohmann JSON to plain values. The free readers test a value's type
 * before taking it out, so a mismatch ends in an InputError carrying the path instead of a library
 * exception or a silent conversion. JsonObject's typed accessors look a member up, extend the path
 * with its key and pass both to those readers. Failures go through the two FailAt overloads, which
 * never return, so code after a check can rely on it having passed.
 */
#include "sim/json_reader.h"

#include <limits>

using nlohmann::json;

std::string DescribeJsonType(const json& value) {
  switch (value.type()) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return "a text";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::null: return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "a whole number";
    case json::value_t::number_float: return "a number";
    // Binary and discarded values, which JSON text does not produce, end up here.
    default: return "an unusable value";
  }
}

// An empty path means the document's root, which the message calls "top level".
void FailAt(const std::string& path, const std::string& expected, const json& value) {
  throw InputError((path.empty() ? std::string("top level") : path) + ": expected " + expected +
                   ", found " + DescribeJsonType(value));
}

void FailAt(const std::string& path, const std::string& message) {
  throw InputError((path.empty() ? std::string("top level") : path) + ": " + message);
}

// A key at the root gets no leading dot: "" and "traffic" give "traffic", while "traffic[0]" and
// "lat" give "traffic[0].lat".
std::string MemberPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string ElementPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

double ReadNumber(const json& value, const std::string& path) {
  // Whole numbers pass too, so 5 reads as 5.0; booleans do not.
  if (!value.is_number()) FailAt(path, "a number", value);
  return value.get<double>();
}

int ReadInteger(const json& value, const std::string& path) {
  // Must come before the signed case: is_number_integer is also true for unsigned values, and one
  // above the 64-bit signed range would turn negative there. 18446744073709551615 would become -1
  // and be accepted.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      FailAt(path, "a whole number that fits in 32 bits");
    return static_cast<int>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    const std::int64_t v = value.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      FailAt(path, "a whole number that fits in 32 bits");
    return static_cast<int>(v);
  }
  // Fractional types land here even when their value is whole: 5.0 is refused with "expected a
  // whole number, found a number".
  FailAt(path, "a whole number", value);
}

bool ReadBool(const json& value, const std::string& path) {
  if (!value.is_boolean()) FailAt(path, "true or false", value);
  return value.get<bool>();
}

std::string ReadText(const json& value, const std::string& path) {
  if (!value.is_string()) FailAt(path, "a text", value);
  return value.get<std::string>();
}

void CheckLatLon(double latitude, double longitude, const std::string& path) {
  // Written as negated in-range tests so that NaN fails as well; the limits themselves pass.
  if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180))
    FailAt(path, "latitude must be within -90..90 and longitude within -180..180");
}

void ReadLatLon(const json& value, const std::string& path, double* latitude, double* longitude) {
  // The size is tested before the elements are indexed, because reading past the end of a const
  // array is undefined.
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
    FailAt(path, "[latitude, longitude]", value);
  const double lat = value[0].get<double>(), lon = value[1].get<double>();
  // Checked before the outputs are written, so a throw leaves the caller's values untouched.
  CheckLatLon(lat, lon, path);
  *latitude = lat;
  *longitude = lon;
}

// Hands back the argument itself, not a copy, so the result lives as long as `value` does.
const json& ReadArray(const json& value, const std::string& path) {
  if (!value.is_array()) FailAt(path, "a list", value);
  return value;
}

JsonObject::JsonObject(const json& value, std::string path) : value_(value), path_(std::move(path)) {
  // Uses the member path_, since the parameter has been moved from by now.
  if (!value_.is_object()) FailAt(path_, "an object", value_);
}

void JsonObject::AllowOnly(std::initializer_list<std::string_view> allowed) const {
  for (const auto& item : value_.items()) {
    bool known = false;
    for (std::string_view key : allowed) known = known || key == item.key();
    if (known) continue;
    std::string list;
    for (std::string_view key : allowed) list += (list.empty() ? "\"" : ", \"") + std::string(key) + "\"";
    FailAt(PathOf(item.key()), "unknown key (expected one of " + list + ")");
  }
}

// A member set to null counts as present, so the ...Or accessors refuse it with "found null" and
// do not fall back.
bool JsonObject::Has(std::string_view key) const { return value_.contains(key); }

const json& JsonObject::Required(std::string_view key, std::string_view what) const {
  auto it = value_.find(key);
  if (it == value_.end()) FailAt(PathOf(key), "required, " + std::string(what));
  return *it;
}

// Required reports a missing key before ReadNumber can report a wrong type.
double JsonObject::Number(std::string_view key, std::string_view what) const {
  return ReadNumber(Required(key, what), PathOf(key));
}

// The fallback stands in for an absent key alone and is returned unchecked; a present value of the
// wrong type still throws.
double JsonObject::NumberOr(std::string_view key, double fallback) const {
  return Has(key) ? ReadNumber(value_.at(key), PathOf(key)) : fallback;
}

int JsonObject::IntegerOr(std::string_view key, int fallback) const {
  return Has(key) ? ReadInteger(value_.at(key), PathOf(key)) : fallback;
}

bool JsonObject::BoolOr(std::string_view key, bool fallback) const {
  return Has(key) ? ReadBool(value_.at(key), PathOf(key)) : fallback;
}

std::string JsonObject::Text(std::string_view key, std::string_view what) const {
  return ReadText(Required(key, what), PathOf(key));
}

std::string JsonObject::TextOr(std::string_view key, const std::string& fallback) const {
  return Has(key) ? ReadText(value_.at(key), PathOf(key)) : fallback;
}
