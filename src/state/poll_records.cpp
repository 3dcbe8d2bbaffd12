/*
 * Hashes an airport code into a nonzero seed; an empty code hashes to the starting constant.
 */
#include "state/poll_records.h"

std::uint32_t Fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 0x811c9dc5u;
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up could sign-extend and disturb the upper 24 bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::uint32_t LaneJitterSeed(std::string_view airport) {
  const std::uint32_t hash = Fnv1a32(airport);
  return hash == 0 ? 1u : hash;
}
