// The one error the simulated host raises for input it cannot use: a broken
// scenario or sector file, a missing file, a plug-in that does not load. The
// message names the file and the place in it; the sim prints it and exits 2.
#pragma once

#include <stdexcept>
#include <string>

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};
