// Every call from the sim into the plug-in goes through CallPlugIn, which
// marks it for the two guards of a run:
// - the crash handler (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT on any thread)
//   writes one line to stderr and to host.jsonl naming the call in progress
//   and ends the process with status 3;
// - the watchdog thread ends the process with status 3 when one call runs for
//   more than kCallLimitSeconds.
// Both write straight to the file descriptors, so they work even when the
// host thread is stuck or the heap is broken.
#pragma once

#include <chrono>

#include "sim/recorder.h"

constexpr int kCallLimitSeconds = 5;
constexpr int kExitPlugInFailed = 3;

// Installs the crash handlers and starts the watchdog; events go to
// `recorder`'s host.jsonl. Call once, before the plug-in is loaded.
void StartCallGuards(Recorder& recorder);
// Stops the watchdog (the crash handlers stay).
void StopCallGuards();

// Marks `name` (a string literal) as the call in progress, or clears the mark.
void BeginPlugInCall(const char* name);
void EndPlugInCall();

// Runs `body` as the plug-in call `name` (a string literal) and records a
// "callback" event with its duration. Host thread only; calls never nest.
template <typename Body>
void CallPlugIn(Recorder& recorder, const char* name, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  BeginPlugInCall(name);
  body();
  EndPlugInCall();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  recorder.Event("callback", {{"name", name}, {"ms", static_cast<double>(static_cast<long long>(took.count() * 1000)) / 1000}});
}
