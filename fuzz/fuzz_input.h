// What every fuzz target needs: the input as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline std::string_view FuzzText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A reader's invariant: a broken one stops the run with the input saved.
inline void FuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}
