// The longest answer each kind of document may have. A longer one is a failed
// read (the HTTPS client stops reading at the cap), so neither the memory nor
// the time spent parsing grows with what a service sends, and an unload never
// waits for a flood to be read. The caps leave real documents far below them:
// an airport map is tens of KB (KROC's 66 KB), a light-status or claims
// document a few KB, every other answer less. What has no cap of its own here
// (follow-the-greens documents, the poll lanes) takes the client's own 4 MiB.
#pragma once

#include <cstddef>

inline constexpr std::size_t kKiB = 1024;

// Airport maps, read in the airport loop with the airport's light status and
// claims.
inline constexpr std::size_t kAirportLoopReplyCap = 2048 * kKiB;
// The light commands' answers (they echo the airport's light status), the own
// claims and the pilot-client roster.
inline constexpr std::size_t kStatusReplyCap = 1024 * kKiB;
// Follow-the-greens documents: the client's own cap.
inline constexpr std::size_t kFtgReplyCap = 4096 * kKiB;
// Everything else: version, configuration, lead-on tuning, device link,
// panel pairing, ground-map probe and upload, state push and pinned settings,
// claim requests, LVP, THL frames, runway data, heartbeat.
inline constexpr std::size_t kSmallReplyCap = 256 * kKiB;
