// The generated traffic's one source of variety: a small generator whose
// numbers depend only on the scenario's seed and the aircraft's callsign, so
// a scenario plays the same tracks on every machine and every run. (The
// standard library's distributions may differ between library versions.)
#pragma once

#include <cstdint>
#include <string_view>

class Rng {
 public:
  Rng(std::uint64_t seed, std::string_view salt) : state_(seed) {
    // FNV-1a of the salt, so each aircraft draws its own numbers.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : salt) hash = (hash ^ c) * 1099511628211ull;
    state_ ^= hash;
  }

  // splitmix64
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [low, high).
  double Uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};
