/*
 * Works out a request's time-outs from fixed defaults, the body length and the caller's receive
 * limit. Overrides live in process-wide atomics that RequestTimeouts reads anew on each call, so a
 * change reaches the next request.
 */
#include "platform/http/http_timeouts.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kResolveMs = 2000;
constexpr int kConnectMs = 2000;
constexpr int kSendBaseMs = 2000;
constexpr int kReceiveMs = 4000;
constexpr std::size_t kBytesPerExtraMs = 64;
constexpr std::size_t kMaxExtraSendMs = 60000;

std::atomic<int> testConnectMs{0};
std::atomic<int> testSendBaseMs{0};
std::atomic<int> testReceiveMs{0};

int OrDefault(const std::atomic<int>& value, int fallback) {
  const int v = value.load(std::memory_order_relaxed);
  return v > 0 ? v : fallback;
}

int ExtraSendMs(std::size_t bodyLength) {
  // Dividing and capping before the cast keeps any length within an int: 1,000,000 bytes add
  // 15,625 ms, and from 3,840,000 bytes on the extra stays 60,000 ms.
  return static_cast<int>(std::min(bodyLength / kBytesPerExtraMs, kMaxExtraSendMs));
}

}  // namespace

int SendTimeoutMs(std::size_t bodyLength) { return kSendBaseMs + ExtraSendMs(bodyLength); }

HttpTimeouts RequestTimeouts(std::size_t bodyLength, int receiveTimeoutMs) {
  HttpTimeouts t;
  t.connectMs = OrDefault(testConnectMs, kResolveMs + kConnectMs);
  t.sendMs = OrDefault(testSendBaseMs, kSendBaseMs) + ExtraSendMs(bodyLength);
  // The caller's own limit wins even over a test override.
  t.receiveMs = receiveTimeoutMs > 0 ? receiveTimeoutMs : OrDefault(testReceiveMs, kReceiveMs);
  return t;
}

void SetHttpTimeoutsForTest(int connectMs, int sendBaseMs, int receiveMs) {
  testConnectMs.store(connectMs, std::memory_order_relaxed);
  testSendBaseMs.store(sendBaseMs, std::memory_order_relaxed);
  testReceiveMs.store(receiveMs, std::memory_order_relaxed);
}
