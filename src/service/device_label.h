// How this computer names itself to the service in a browser sign-in.
#pragma once

#include <string>

// The computer's name (or "PC" when it cannot be read) followed by
// " · RevaDirid" (U+00B7 as UTF-8). Any thread.
std::string DeviceLabel();
