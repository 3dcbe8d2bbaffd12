// For tests of ages counted in whole seconds of the wall clock: the test
// moves the clock by whole seconds, but the real clock beneath it runs on,
// and a second that turns between two readings would make 29 s read as 30.
// Starting just after a second turned leaves the test most of a second.
#pragma once

#include <thread>

// Returns once `clock` (whole seconds) shows a new second.
template <typename Clock>
void AwaitNextWholeSecond(Clock clock) {
  const auto start = clock();
  while (clock() == start) std::this_thread::yield();
}
