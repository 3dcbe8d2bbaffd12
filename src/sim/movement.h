// A generated aircraft's movement as a scenario gives it: what it does
// ("depart", "arrive", "cross", "taxi"), where from and to, on which runway,
// and when it is cleared. movement_planner.h turns it into a route.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sector.h"

enum class MovementKind { kDepart, kArrive, kCross, kTaxi };

// What a controller clears a generated aircraft for. Each hold of the route
// waits for one: push-back at the stand, taxi after it, line-up at the
// departure runway's hold, take-off lined up (which includes the line-up),
// and a crossing at the hold short of every other runway on the way.
enum class Clearance { kPush, kTaxi, kLineUp, kTakeOff, kCross };
inline constexpr std::size_t kClearanceKinds = 5;

std::string_view ClearanceName(Clearance clearance);
std::optional<Clearance> ClearanceNamed(std::string_view name);
// "push", "taxi", ... for messages.
std::string ClearanceNameList();
// The ground state a clearance sets in the flight plan ("" for none).
std::string_view GroundStateOf(Clearance clearance);

// A gate or stand of the airport's sector description or a node of its taxi
// network (by name), or a position.
struct PlaceSpec {
  std::string name;  // "" for a position
  LatLon point;
  std::string path;  // where it stands in the scenario, for messages
};

struct MovementSpec {
  MovementKind kind = MovementKind::kTaxi;
  std::string airport;  // "" for the flight plan's (origin or destination), else the sector's first
  std::optional<PlaceSpec> from;
  std::optional<PlaceSpec> to;
  std::string runway;   // "" for the flight plan's
  std::optional<bool> pushback;
  std::string exit;     // arrivals: the taxiway to vacate by, "" for the first one that will do
  double finalNm = 2;   // arrivals: where on the final they appear
  std::optional<double> taxiSpeedKt;
  // Clearance times (scenario seconds) per kind, in time order; script
  // steps add theirs.
  std::array<std::vector<double>, kClearanceKinds> clearances;
  std::string path;     // "traffic[2].movement", for messages
};

// Reads a "movement" object. Throws InputError.
MovementSpec ReadMovement(const nlohmann::json& value, const std::string& path);
