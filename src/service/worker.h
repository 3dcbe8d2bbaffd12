// The service worker thread: passes of blocking requests to the service, each
// followed by six 100 ms slices that flush the light-command outbox.
#pragma once

#include <atomic>
#include <cstdint>

// Thread procedure of serviceThread; returns once serviceStop is set.
void RunServiceWorker();

// Waits until wakeCount differs from `seenCount`, `stop` is set, or
// `timeoutSeconds` passed; returns the wakeCount seen at the end. Takes
// wakeMutex; the caller must not hold stateMutex.
std::uint32_t WaitForWake(std::uint32_t seenCount, double timeoutSeconds,
                          const std::atomic<bool>& stop);
