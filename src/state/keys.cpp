/*
 * Joins and splits composite keys around one separator, and brings airport codes and runway names
 * into one form so they can be compared. Splitting at the first separator undoes the joining as
 * long as the airport part contains none. The plausibility checks only accept or refuse a text,
 * while the normalizers return a new one.
 */
#include "state/keys.h"

#include <unordered_map>

#include "util/service_text.h"

std::string MakeCompositeKey(std::string_view airport, std::string_view name) {
  std::string key;
  key.reserve(airport.size() + 1 + name.size());
  key.append(airport);
  key.push_back(kKeySeparator);
  key.append(name);
  return key;
}

std::string SplitCompositeKey(std::string_view key) {
  const auto pos = key.find(kKeySeparator);
  return std::string(pos == std::string_view::npos ? key : key.substr(0, pos));
}

std::string CompositeKeyItem(std::string_view key) {
  const auto pos = key.find(kKeySeparator);
  return std::string(pos == std::string_view::npos ? key : key.substr(pos + 1));
}

KeyParts SplitItemKey(std::string_view key) {
  const auto pos = key.find(kKeySeparator);
  if (pos == std::string_view::npos) return {std::string(), std::string(key)};
  // Only the first separator splits the key, so further fields stay in the item with their
  // separators; SplitKeyFields cuts at each one.
  return {std::string(key.substr(0, pos)), std::string(key.substr(pos + 1))};
}

std::vector<std::string> SplitKeyFields(std::string_view key) {
  // Starting with one field keeps back() valid. An empty key gives one empty field, and a trailing
  // separator adds an empty last field.
  std::vector<std::string> fields(1);
  for (const char c : key) {
    if (c == kKeySeparator) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

std::string KeyForDisplay(std::string_view key) {
  std::string text(key);
  for (char& c : text) {
    if (c == kKeySeparator) c = '/';
  }
  // Parts of a key may come from the service.
  return NeedsCleaning(text, kServiceTextCap) ? CleanServiceText(text) : text;
}

std::string NormalizeIcao(std::string_view code) {
  // Retired codes -> current ones. Built once (thread-safe static), then only read.
  static const std::unordered_map<std::string_view, std::string_view> aliases = {
      {"OKBK", "OKKK"}, {"UTSB", "UZSB"}, {"UTFF", "UZFF"}, {"UTFA", "UZFA"}, {"UTSK", "UZSK"},
      {"UTFK", "UZFK"}, {"UTFN", "UZFN"}, {"UTSL", "UZSL"}, {"UTNM", "UZNM"}, {"UTNN", "UZNN"},
      {"UTSS", "UZSS"}, {"UTSA", "UZSA"}, {"UTNT", "UZNT"}, {"UTST", "UZST"}, {"UTSH", "UZSH"},
      {"UTNU", "UZNU"}, {"UTSU", "UZSU"}, {"UTSM", "UZSM"}, {"UTTT", "UZTT"}, {"UTSN", "UZSN"},
      {"UTSO", "UZSO"}, {"UTSR", "UZSR"}, {"UTTC", "UZTC"},
  };
  const auto it = aliases.find(code);
  return std::string(it == aliases.end() ? code : it->second);
}

bool SameAirportCode(std::string_view a, std::string_view b) {
  return NormalizeIcao(a) == NormalizeIcao(b);
}

std::string NormalizeRunwayName(std::string_view designator) {
  // Characters other than ASCII letters and digits are dropped before parsing, so "27-r" is read
  // as "27R".
  std::string kept;
  for (unsigned char c : designator) {
    if (c >= 'a' && c <= 'z') {
      kept.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      kept.push_back(static_cast<char>(c));
    }
  }
  // At most two digits are taken as the number. A third falls into the rest and is refused there:
  // "123" leaves "3", which is no valid suffix.
  size_t digits = 0;
  while (digits < kept.size() && digits < 2 && kept[digits] >= '0' && kept[digits] <= '9') ++digits;
  if (digits == 0) return {};
  const std::string rest = kept.substr(digits);
  if (rest.size() > 1) return {};
  if (rest.size() == 1 && rest != "L" && rest != "R" && rest != "C" && rest != "G") return {};
  // At least one digit and at most two are certain here, so stoi can neither throw nor overflow.
  const int number = std::stoi(kept.substr(0, digits));
  if (number < 1 || number > 36) return {};
  std::string result;
  if (number < 10) result.push_back('0');
  result += std::to_string(number);
  return result + rest;
}

bool IsPlausibleRunwayName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  // Read as unsigned, so bytes above 0x7F fail the upper bound instead of turning negative.
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool IsPlausibleAirportCode(std::string_view code) {
  if (code.size() < 2 || code.size() > 8) return false;
  for (unsigned char c : code) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}
