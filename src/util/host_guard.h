// Nothing thrown may leave a host callback: every entry from the host runs its
// body through GuardHostCall, which writes one log line and returns as the
// host's default would.
#pragma once

#include <exception>
#include <string>

#include "util/log.h"

template <typename Body>
void GuardHostCall(const char* where, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    try {
      WriteLogLine(std::string("internal error in ") + where + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      WriteLogLine(std::string("internal error in ") + where + ": unknown exception");
    } catch (...) {
    }
  }
}
