/*
 * Merges three JSON values by recursion. A null pointer stands for an absent member at every
 * level, so adding, changing and deleting a member all go through the same comparisons.
 */
#include "config/settings_merge.h"

#include <set>
#include <string>

using nlohmann::json;

namespace {

bool Same(const json* a, const json* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

std::optional<json> Copy(const json* value) {
  if (!value) return std::nullopt;
  return *value;
}

const json* MemberOf(const json* object, const std::string& key) {
  if (!object || !object->is_object()) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

}  // namespace

std::optional<json> MergeJson3Way(const json* base, const json* mine, const json* theirs) {
  if (Same(mine, base)) return Copy(theirs);
  if (Same(theirs, base) || Same(theirs, mine)) return Copy(mine);
  if (mine && theirs && mine->is_object() && theirs->is_object()) {
    std::set<std::string> keys;
    // A base that is absent or not an object adds no names and later yields null for each member.
    for (const json* side : {base, mine, theirs}) {
      if (!side || !side->is_object()) continue;
      for (const auto& [key, value] : side->items()) keys.insert(key);
    }
    json merged = json::object();
    for (const std::string& key : keys) {
      // With base {a:1,b:2}, mine {a:5,b:2} and theirs {a:1}, a becomes 5, while b, unchanged in
      // mine and deleted in theirs, comes back nullopt and is left out.
      std::optional<json> member =
          MergeJson3Way(MemberOf(base, key), MemberOf(mine, key), MemberOf(theirs, key));
      if (member) merged[key] = std::move(*member);
    }
    return merged;
  }
  return Copy(mine);
}
