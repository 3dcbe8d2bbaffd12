// The aircraft the host has on its scope at the current scenario time: radar
// targets with their last position report and their flight plans. The records
// live in vectors sized once, so the handles the host gives out (pointers to
// them) stay valid for the whole run; a handle is checked against its vector
// before it is used, so a stale or foreign pointer gets "nothing" back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"

struct TargetRecord {
  std::string callsign;
  bool visible = false;
  bool hasFlightPlan = false;
};

// The target's last position report.
struct PositionRecord {
  double lat = 0;
  double lon = 0;
  int altitudeFt = 0;
  int groundSpeedKt = 0;
  int headingDeg = 0;
  int receivedSeconds = 0;  // age of the report, whole seconds
};

struct FlightPlanRecord {
  std::string callsign;
  std::string groundState;
};

class Traffic {
 public:
  // `reportPeriod`: each target reports its position once per period (its
  // own "reportPeriod" when it gives one) from the moment it appears.
  Traffic(const std::vector<TrafficSpec>& specs, double reportPeriod);

  // Brings every aircraft to scenario time `t` (never earlier than the last):
  // its last report, flight plan and ground state. The targets that made a
  // new position report since the last call, by index.
  std::vector<std::size_t> AdvanceTo(double t);
  // Takes every entry of `callsign` off the scope (`off`) or lets it show
  // again within its own appearance window, from the next AdvanceTo on.
  void HoldOffScope(const std::string& callsign, bool off);
  // When target `i`'s last report was made (scenario seconds).
  double reportedAt(std::size_t i) const { return reportedAt_[i]; }

  // Index of the first / next visible target, or nothing.
  std::optional<std::size_t> FirstVisible() const;
  std::optional<std::size_t> NextVisible(std::size_t after) const;
  std::optional<std::size_t> FindVisible(const std::string& callsign) const;

  // Record lookups by index; the index must be below size().
  std::size_t size() const { return targets_.size(); }
  const TargetRecord& target(std::size_t i) const { return targets_[i]; }
  const PositionRecord& position(std::size_t i) const { return positions_[i]; }
  const FlightPlanRecord& flightPlan(std::size_t i) const { return plans_[i]; }
  const FlightPlanSpec& flightPlanData(std::size_t i) const { return planData_[i]; }

  // The index of the visible aircraft that `handle` points into, or nothing.
  std::optional<std::size_t> TargetIndex(const void* handle) const;
  std::optional<std::size_t> PositionIndex(const void* handle) const;
  std::optional<std::size_t> FlightPlanIndex(const void* handle) const;
  std::optional<std::size_t> FlightPlanDataIndex(const void* handle) const;

 private:
  std::optional<std::size_t> IfVisible(std::optional<std::size_t> index) const;

  const std::vector<TrafficSpec>& specs_;
  double reportPeriod_;
  std::vector<char> heldOff_;          // by a script step
  std::vector<long long> reports_;     // the number of the last report, -1 while off the scope
  std::vector<double> reportedAt_;
  std::vector<std::size_t> planChangesApplied_;
  std::vector<TargetRecord> targets_;
  std::vector<PositionRecord> positions_;
  std::vector<FlightPlanRecord> plans_;
  std::vector<FlightPlanSpec> planData_;
};

// The index of the element of `records` that `handle` points at exactly, or
// nothing when it points anywhere else.
template <typename T>
std::optional<std::size_t> IndexOfHandle(const std::vector<T>& records, const void* handle) {
  if (records.empty() || handle == nullptr) return std::nullopt;
  const auto base = reinterpret_cast<std::uintptr_t>(records.data());
  const auto at = reinterpret_cast<std::uintptr_t>(handle);
  if (at < base || at >= base + records.size() * sizeof(T)) return std::nullopt;
  if ((at - base) % sizeof(T) != 0) return std::nullopt;
  return (at - base) / sizeof(T);
}
