// When the worker's periodic steps are next due, for the steps whose times
// the frame does not keep itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sys/clock.h"

// Noted by those steps (or for them) as a pass runs; the worker's sleep ends
// at the first of them (PlanNextPass, worker_pass.h). A time that has passed
// is a step held back by its condition and counts for nothing. Service worker
// thread only.
struct StepDueTimes {
  std::vector<std::int64_t> at;  // SteadyNanoseconds
  void Note(std::int64_t when) { at.push_back(when); }
  // `when` in NowSeconds, rounded up: the step is due at the time noted.
  void NoteSeconds(double when) {
    Note(static_cast<std::int64_t>(std::ceil(when * static_cast<double>(kNanosecondsPerSecond))));
  }
};
