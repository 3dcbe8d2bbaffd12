// How this computer names itself to the service in a browser sign-in.
#pragma once

#include <string>

// The computer's name (or "PC" when it cannot be read or is longer than the
// platform's 15 bytes) followed by " · RevaDirid" (U+00B7 as UTF-8). Any
// thread.
std::string DeviceLabel();

// The label for a computer name as GetComputerName gives it ("" unreadable).
// Pure.
std::string DeviceLabelFor(const std::string& computerName);
