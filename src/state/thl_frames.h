// The hand-over of THL frames documents from the THL engine to the service
// worker, which takes the whole queue once per pass.
#pragma once

#include <cstddef>
#include <string>

// At most this many documents wait; a busy or unreachable service costs the
// newest recordings, never memory.
inline constexpr std::size_t kMaxWaitingThlFrames = 32;

// Appends one document (compact JSON text) for the airport's THL runway to
// thlFramesOutbox; false, dropping it, when kMaxWaitingThlFrames already
// wait. Caller holds stateMutex.
bool AppendThlFramesDocument(const std::string& icao, std::string body);
