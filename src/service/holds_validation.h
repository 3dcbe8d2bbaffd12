// The shape check of an airport-map ("holds") document before it replaces
// the held one. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

// True when the document is an object with a "holds" array of map items and
// every known member present (top level and in the items of "holds",
// "leadOn", "leadOut" and "relAnchors") has its type: texts, numbers,
// booleans, runway lists of texts, point lists of [lat, lon, ...] arrays or
// {"lat", "lon"} objects; "nodes" is required in every "holds" item. Unknown
// members are not looked at. Stops at the first failed test.
bool ValidateHoldsMap(const nlohmann::json& document);
