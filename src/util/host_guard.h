// Nothing thrown may leave a host callback or a thread the plug-in starts:
// every entry from the host runs its body through GuardHostCall, and every
// thread its steps through GuardThreadStep; each writes one log line and
// returns.
#pragma once

#include <string>

#include "platform/sys/catch_all.h"
#include "util/log.h"

// False when `body` threw; the thread then goes on as its caller decides.
template <typename Body>
bool GuardThreadStep(const char* where, Body&& body) noexcept {
  return CatchAll(body, [where](const std::string& what) {
    WriteLogLine(std::string("internal error in ") + where + ": " + what);
  });
}

// Returns as the host's default would.
template <typename Body>
void GuardHostCall(const char* where, Body&& body) noexcept {
  GuardThreadStep(where, body);
}
