/*
 * Plays prepared traffic specs back over scenario time. AdvanceTo does the work: it decides who is
 * on the scope, samples each visible track at the aircraft's last report time, and brings its
 * ground state and flight plan up to date. The lookups then go by the `visible` flags it left, so
 * none finds an aircraft before the first AdvanceTo. The per-aircraft vectors share the index of
 * the spec, so one number leads to an aircraft's target, position and plan.
 */
#include "sim/traffic.h"

#include <algorithm>
#include <cmath>

#include "sim/earth.h"

namespace {

// Reports are whole numbers; a wild track must not overflow them.
int Rounded(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9)));
}

}  // namespace

// `specs_` is a reference, so the caller's vector must outlive this object and keep its size.
Traffic::Traffic(const std::vector<TrafficSpec>& specs, double reportPeriod)
    : specs_(specs),
      reportPeriod_(reportPeriod),
      heldOff_(specs.size(), 0),
      reports_(specs.size(), -1),
      reportedAt_(specs.size(), 0),
      planChangesApplied_(specs.size(), 0),
      targets_(specs.size()),
      positions_(specs.size()),
      plans_(specs.size()),
      planData_(specs.size()) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    targets_[i].callsign = specs[i].callsign;
    targets_[i].hasFlightPlan = specs[i].hasFlightPlan;
    plans_[i].callsign = specs[i].callsign;
    planData_[i] = specs[i].flightPlan;
  }
}

void Traffic::HoldOffScope(const std::string& callsign, bool off) {
  for (std::size_t i = 0; i < specs_.size(); ++i)
    if (specs_[i].callsign == callsign) heldOff_[i] = off ? 1 : 0;
}

std::vector<std::size_t> Traffic::AdvanceTo(double t) {
  std::vector<std::size_t> reported;
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const TrafficSpec& spec = specs_[i];
    targets_[i].visible =
        !heldOff_[i] && spec.appearAt <= t + kTimeSlack && t + kTimeSlack < spec.disappearAt;
    if (!targets_[i].visible) {
      // No report has the number -1, so an aircraft that comes back counts as having just
      // reported, even within the same period.
      reports_[i] = -1;
      continue;
    }

    const double period = spec.reportPeriod > 0 ? spec.reportPeriod : reportPeriod_;
    // Counted from the appearance, not from the last call, so uneven steps add no drift: appearing
    // at 10 with period 5, t = 22 gives report 2, made at 20 and 2 s old. The lower bound covers a
    // `t` just before `appearAt`, which the slack lets through.
    const double reports = std::max(0.0, std::floor((t - spec.appearAt) / period + kTimeSlack));
    const double reportedAt = spec.appearAt + reports * period;
    if (static_cast<long long>(reports) != reports_[i]) {
      reports_[i] = static_cast<long long>(reports);
      reportedAt_[i] = reportedAt;
      reported.push_back(i);
    }
    const TrackSample sample = SampleTrack(spec.track, reportedAt);
    PositionRecord& position = positions_[i];
    position.lat = sample.lat;
    position.lon = sample.lon;
    position.altitudeFt = Rounded(sample.altitudeFt);
    position.groundSpeedKt = Rounded(sample.groundSpeedKt);
    // The remainder comes after rounding: 359.6 rounds to 360 and must read 0.
    position.headingDeg = Rounded(sample.headingDeg) % 360;
    position.receivedSeconds = std::max(0, static_cast<int>(std::floor(t - reportedAt + kTimeSlack)));

    std::string state = spec.flightPlan.groundState;
    // The last due entry in the list wins, so list order decides between equal times.
    for (const GroundStateChange& change : spec.groundStates)
      if (change.t <= t + kTimeSlack) state = change.state;
    plans_[i].groundState = state;

    // Counts only the leading run of due changes, which relies on the list being in time order.
    std::size_t due = 0;
    while (due < spec.planChanges.size() && spec.planChanges[due].t <= t + kTimeSlack) ++due;
    if (due != planChangesApplied_[i]) {
      // Starting again from the base plan applies each due patch once and in order, even when one
      // call passes several.
      planData_[i] = spec.flightPlan;
      for (std::size_t k = 0; k < due; ++k) ApplyFlightPlanPatch(planData_[i], spec.planChanges[k].patch);
      planChangesApplied_[i] = due;
    }
  }
  return reported;
}

std::optional<std::size_t> Traffic::FirstVisible() const {
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i].visible) return i;
  return std::nullopt;
}

std::optional<std::size_t> Traffic::NextVisible(std::size_t after) const {
  for (std::size_t i = after + 1; i < targets_.size(); ++i)
    if (targets_[i].visible) return i;
  return std::nullopt;
}

std::optional<std::size_t> Traffic::FindVisible(const std::string& callsign) const {
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i].visible && targets_[i].callsign == callsign) return i;
  return std::nullopt;
}

std::optional<std::size_t> Traffic::IfVisible(std::optional<std::size_t> index) const {
  if (index && targets_[*index].visible) return index;
  return std::nullopt;
}

std::optional<std::size_t> Traffic::TargetIndex(const void* handle) const {
  return IfVisible(IndexOfHandle(targets_, handle));
}

std::optional<std::size_t> Traffic::PositionIndex(const void* handle) const {
  return IfVisible(IndexOfHandle(positions_, handle));
}

std::optional<std::size_t> Traffic::FlightPlanIndex(const void* handle) const {
  auto index = IfVisible(IndexOfHandle(plans_, handle));
  // Aircraft without a flight plan have a record in `plans_` too, so a handle that fits the vector
  // is not enough.
  if (index && !targets_[*index].hasFlightPlan) return std::nullopt;
  return index;
}

std::optional<std::size_t> Traffic::FlightPlanDataIndex(const void* handle) const {
  auto index = IfVisible(IndexOfHandle(planData_, handle));
  if (index && !targets_[*index].hasFlightPlan) return std::nullopt;
  return index;
}
