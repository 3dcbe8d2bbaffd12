// The poll thread: up to six long-poll lanes that bring each active airport's
// light status and claims as the service publishes them. Airports beyond six,
// and airports whose lane stepped aside for legacy reads, are read by the
// service worker's passes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// The airports whose status and claims currently come from a poll lane; the
// service worker skips its own reads for them. Written by the poll thread
// every cycle. Guarded by stateMutex.
extern std::set<std::string> pollLaneAirports;

// Raised (under stateMutex) by the service worker when a new token made it
// empty the airport state store; the poll thread then applies the claims of
// the answers its lanes hold for the new token again, and wakes for it.
extern std::uint64_t airportStateResets;

// Cycles the poll thread has run, for the status report and for tests that
// must know the thread has looked at a moved clock.
extern std::atomic<std::uint64_t> pollCycleCount;

inline constexpr std::size_t kMaxPollLanes = 6;

// Thread procedure of pollThread; returns once pollStop is set, after
// shutting every lane down. Between polls it waits on wakeCondition
// (WaitForWake) until the earliest lane deadline or a wake-up.
void RunPollThread();
