/*
 * Keeps one hook for all threads; the release store makes the installer's earlier writes visible
 * to stamping threads.
 */
#include "platform/sys/probe.h"

#include <atomic>

namespace {
std::atomic<LatencyProbeHook> probeHook{nullptr};
}

void SetLatencyProbeHook(LatencyProbeHook hook) { probeHook.store(hook, std::memory_order_release); }

void StampLatencyProbe(LatencyProbe probe) {
  if (const LatencyProbeHook hook = probeHook.load(std::memory_order_acquire)) hook(probe);
}
