// The three-way merge that keeps both an edit made to settings.json outside
// the plug-in and a change made inside since the file was last read. Pure.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

// Merges `mine` and `theirs`, both derived from `base`; nullptr means absent
// (no member), and the result is nullopt when the merged value is absent.
// A side equal to base did not change, so the other side wins; objects
// changed on both sides are merged member by member; any other value changed
// differently on both sides takes `mine`. Equality is the JSON library's
// (3 equals 3.0).
std::optional<nlohmann::json> MergeJson3Way(const nlohmann::json* base,
                                             const nlohmann::json* mine,
                                             const nlohmann::json* theirs);
