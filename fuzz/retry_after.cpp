// The Retry-After header and HTTP dates: always 0..cap, never a trap.
#include "fuzz_input.h"
#include "platform/http/retry_after.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  for (const int cap : {60, 300}) {
    const int seconds = ParseRetryAfter(text, 1'700'000'000, cap);
    if (seconds < 0 || seconds > cap) __builtin_trap();
  }
  std::int64_t when = 0;
  if (ParseHttpDate(text, when) && when < 0) __builtin_trap();
  return 0;
}
