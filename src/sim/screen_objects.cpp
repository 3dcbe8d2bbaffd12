/*
 * Answers lookups by scanning the list backwards and describes it by scanning forwards, so a
 * repeated type and id hides the earlier entry from Find, while Describe lists both and Summary
 * names the pair once.
 */
#include "sim/screen_objects.h"

#include <set>
#include <utility>

using nlohmann::json;

// Integer division drops the half: left 10 and right 13 give 11, still inside the area.
POINT CentreOf(RECT area) { return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}; }

const ScreenObject* ScreenObjects::Find(int type, const std::string& id) const {
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    if (it->type == type && it->id == id) return &*it;
  return nullptr;
}

const ScreenObject* ScreenObjects::HitTest(POINT point) const {
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    const RECT& a = it->area;
    if (point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom) return &*it;
  }
  return nullptr;
}

json ScreenObjects::Describe() const {
  json list = json::array();
  for (const ScreenObject& o : objects_)
    list.push_back({{"type", o.type},
                    {"id", o.id},
                    {"area", json::array({o.area.left, o.area.top, o.area.right, o.area.bottom})},
                    {"movable", o.movable},
                    {"message", o.message}});
  return list;
}

// The replace handler turns invalid UTF-8 into a replacement character; the default one would make
// dump throw.
std::string QuotedId(const std::string& id) { return json(id).dump(-1, ' ', false, json::error_handler_t::replace); }

std::string ScreenObjects::Summary(std::size_t most) const {
  if (objects_.empty()) return "nothing";
  std::set<std::pair<int, std::string>> seen;
  std::string text;
  for (const ScreenObject& o : objects_) {
    if (!seen.insert({o.type, o.id}).second) continue;
    // Pairs past `most` are still counted in `seen`: five pairs with `most` 2 print two, then "(5
    // in all)".
    if (seen.size() <= most) text += (seen.size() > 1 ? ", " : "") + std::to_string(o.type) + " " + QuotedId(o.id);
  }
  if (seen.size() > most) text += ", ... (" + std::to_string(seen.size()) + " in all)";
  return text;
}
