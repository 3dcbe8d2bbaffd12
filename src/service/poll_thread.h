// The poll thread: long-poll lanes that bring status, claims and FTG state.
#pragma once

#include <set>
#include <string>

// The airports that have a poll lane; the service worker reads the light
// status of the others itself. Guarded by stateMutex.
extern std::set<std::string> pollLaneAirports;

// Thread procedure of pollThread; returns once pollStop is set. Between polls
// it waits on wakeCondition (WaitForWake).
void RunPollThread();
