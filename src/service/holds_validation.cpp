/*
 * Checks a parsed document from the top level down to single points and answers with one verdict,
 * without changing it. ValidateHoldsMap tests the top-level members and hands the entries of the
 * four lists to IsMapItem, which relies on KeysHaveType for plain members and on IsPointList for
 * geometry. An absent optional member passes, while one that is present with a null value fails
 * its type test.
 */
#include "service/holds_validation.h"

#include <initializer_list>
#include <string_view>

namespace {

using nlohmann::json;

using TypeTest = bool (json::*)() const noexcept;

// "integer" admits signed and unsigned integers, never a floating number.
bool IsInteger(const json& value) { return value.is_number_integer(); }

// In the array form the elements after the second are not looked at, so [52.1, 4.3, "x"] is a
// point and [52.1] is not. The size test must come first, as at() throws beyond the end.
bool IsPoint(const json& point) {
  if (point.is_array()) return point.size() >= 2 && point.at(0).is_number() && point.at(1).is_number();
  if (!point.is_object()) return false;
  const auto lat = point.find("lat");
  const auto lon = point.find("lon");
  return lat != point.end() && lon != point.end() && lat->is_number() && lon->is_number();
}

// An empty list passes.
bool IsPointList(const json& list) {
  if (!list.is_array()) return false;
  for (const json& point : list) {
    if (!IsPoint(point)) return false;
  }
  return true;
}

// Every present key of `keys` passes `test`.
bool KeysHaveType(const json& item, std::initializer_list<const char*> keys, TypeTest test) {
  // find() gives end() for a missing key, so absence passes.
  for (const char* key : keys) {
    const auto it = item.find(key);
    if (it != item.end() && !((*it).*test)()) return false;
  }
  return true;
}

bool IsMapItem(const json& item, bool holdsItem, bool leadOnItem) {
  if (!item.is_object()) return false;
  if (!KeysHaveType(item, {"id", "name", "catPair", "bar", "note", "lt", "type", "link"}, &json::is_string)) {
    return false;
  }
  if (!KeysHaveType(item, {"face", "lvp", "corr", "s1", "s2", "ihp", "ihpCentre"}, &json::is_number)) return false;
  if (!KeysHaveType(item, {"cat23", "bidi", "noentry", "ihpControllable"}, &json::is_boolean)) return false;
  // In the other lists "excl" and "def" count as unknown members and may have any type.
  if (leadOnItem && !KeysHaveType(item, {"excl", "def"}, &json::is_boolean)) return false;
  if (const auto runways = item.find("runways"); runways != item.end()) {
    if (!runways->is_array()) return false;
    for (const json& runway : *runways) {
      if (!runway.is_string()) return false;
    }
  }
  // Only presence is required here; the loop below checks that it is a point list.
  if (holdsItem && !item.contains("nodes")) return false;
  for (const char* key : {"nodes", "lights", "pts"}) {
    const auto list = item.find(key);
    if (list != item.end() && !IsPointList(*list)) return false;
  }
  return true;
}

}  // namespace

bool ValidateHoldsMap(const json& document) {
  if (!document.is_object()) return false;
  const auto holds = document.find("holds");
  if (holds == document.end() || !holds->is_array()) return false;
  if (const auto lvp = document.find("lvp"); lvp != document.end() && !lvp->is_boolean()) return false;
  // An "esView" that is not an object is passed over, not refused; only a "stale" inside an object
  // is tested.
  if (const auto view = document.find("esView"); view != document.end() && view->is_object()) {
    const auto stale = view->find("stale");
    if (stale != view->end() && !IsInteger(*stale)) return false;
  }
  for (const char* key : {"holds", "leadOn", "leadOut", "relAnchors"}) {
    const auto items = document.find(key);
    if (items == document.end()) continue;
    if (!items->is_array()) return false;
    // Compared as string_view because == on two const char* would compare addresses, not text.
    const bool holdsItems = std::string_view(key) == "holds";
    const bool leadOnItems = std::string_view(key) == "leadOn";
    for (const json& item : *items) {
      if (!IsMapItem(item, holdsItems, leadOnItems)) return false;
    }
  }
  return true;
}
