// Moments on a light command's way from the controller's click to the wire,
// stamped where they happen so that a benchmark (bench/lights) can tell where
// the time goes, and a test on which thread a step ran. Without a hook,
// which is always the case in the plug-in, a stamp costs one atomic load.
#pragma once

enum class LatencyProbe {
  kLightLaneWoke,     // the light lane's thread returned from its wait for work
  kRequestToLibcurl,  // a blocking request's handle goes into its multi handle
  kRequestSending,    // a request's connection is ready; libcurl writes the request next
};

// Called on the thread where the moment happens; it must be quick and must
// not make HTTP requests.
using LatencyProbeHook = void (*)(LatencyProbe probe);

// Installs the hook (null: none). For benchmarks and tests only.
void SetLatencyProbeHook(LatencyProbeHook hook);

void StampLatencyProbe(LatencyProbe probe);
