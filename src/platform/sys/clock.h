// The one monotonic clock behind every deadline of the plug-in: NowSeconds,
// the steady nanoseconds and GetTickCount64 all read it. Tests move it forward
// with AdvanceClockForTest instead of sleeping; threads still sleep on the real
// clock.
#pragma once

#include <cstdint>

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Monotonic nanoseconds (never goes back), including the test offset.
std::int64_t SteadyNanoseconds();

// Milliseconds of the same clock, as the platform's tick count.
std::uint64_t GetTickCount64();

// Test only: moves the clock forward by `nanoseconds` (never backwards), then
// calls the hook below when one is set.
void AdvanceClockForTest(std::int64_t nanoseconds);

// Test only: called on the mover's thread after each move of the clock, so a
// test can wake the threads that sleep on real time towards a deadline of
// this clock; they then see the moved clock at once instead of waiting out
// their real-time wait. Null: none. Must not call AdvanceClockForTest.
using ClockMovedHook = void (*)();
void SetClockMovedHookForTest(ClockMovedHook hook);

// Test only: the offset added so far.
std::int64_t ClockOffsetForTest();
