// The clickable areas a screen's plug-in registered with AddScreenObject. A
// full refresh collects a new list, which then replaces the old one whole;
// the host hit-tests them topmost first (the last registered lies on top).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gdi/wintypes.h"

struct ScreenObject {
  int type = 0;
  std::string id;
  RECT area{0, 0, 0, 0};  // radar window client pixels, right and bottom outside
  bool movable = false;
  std::string message;
};

class ScreenObjects {
 public:
  void Add(ScreenObject object) { objects_.push_back(std::move(object)); }
  void Clear() { objects_.clear(); }
  bool empty() const { return objects_.empty(); }

  // The topmost object of that type and id, or null. The pointer lives until
  // the list changes.
  const ScreenObject* Find(int type, const std::string& id) const;
  // The topmost object whose area holds the point, or null.
  const ScreenObject* HitTest(POINT point) const;

  // [{"type", "id", "area": [l, t, r, b], "movable", "message"}, ...] in
  // registration order.
  nlohmann::json Describe() const;
  // What a failed lookup could have used: each type and id once, in
  // registration order (the first `most` of them), every id as a scenario
  // writes it in JSON: "7002 \"vrn\", 7001 \"KROC\u001fA1\"".
  std::string Summary(std::size_t most) const;

 private:
  std::vector<ScreenObject> objects_;
};

// `id` as a JSON string, quotes included: control characters such as the
// unit separator the plug-in joins its ids with show as "\u001f".
std::string QuotedId(const std::string& id);

// The centre pixel of an area, as the host clicks it.
POINT CentreOf(RECT area);
