// The steady clock without the platform clock's test offset, which the
// transfers' time-outs and the abort switch watch (transfer.h says why). Its
// own file so the abort switch need not include the transfers it ends.
#pragma once

#include <chrono>
#include <cstdint>

inline std::int64_t RealSteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
