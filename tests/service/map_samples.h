// Pieces of airport-map documents shared by the service tests.
#pragma once

#include <nlohmann/json.hpp>

// Two nodes in [latitude, longitude] form, near EDDF.
inline nlohmann::json Nodes() { return nlohmann::json::array({{50.1, 8.6}, {50.2, 8.7}}); }
