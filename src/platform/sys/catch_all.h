// Nothing thrown may leave a host callback or a thread the plug-in starts:
// std::terminate would take the host down with it. CatchAll runs a body,
// hands what it caught to a report, and returns.
#pragma once

#include <exception>
#include <string>

// Runs `body`; on anything thrown calls `report` with its text and returns
// false. A report that throws itself is given up.
template <typename Body, typename Report>
bool CatchAll(Body&& body, Report&& report) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    try {
      report(std::string(e.what()));
    } catch (...) {
    }
  } catch (...) {
    try {
      report(std::string("unknown exception"));
    } catch (...) {
    }
  }
  return false;
}
