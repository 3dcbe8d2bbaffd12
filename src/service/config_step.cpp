// The configuration the service sends to the plug-in.
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/worker_steps.h"
#include "state/es_config.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr std::int64_t kConfigPeriod = 300 * kNanosecondsPerSecond;

}  // namespace

void RunConfigurationStep() {
  // Lives as long as the process, so a new worker thread does not fetch
  // again before the period; the first pass ever fetches at once.
  static std::int64_t lastConfigFetch = SteadyNanoseconds() - 2 * kConfigPeriod;
  if (SteadyNanoseconds() - lastConfigFetch < kConfigPeriod) return;
  // Stamped before the request, so a failed attempt waits a full period too.
  lastConfigFetch = SteadyNanoseconds();
  std::string body;
  if (!HttpGet(apiHost, 443, "/api/es/config", body, "")) return;

  // A reply that is not JSON, or has a member of the wrong type, leaves the
  // configuration in force; nothing is logged or shown for it.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return;
  EsConfig config;
  if (!ReadEsConfig(reply, siteUrl, config)) return;

  bool revisionChanged = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    revisionChanged = config.revision != esConfig.revision;
    // An open menu panel shows the service's rows: redraw when they changed.
    if (config.menu != esConfig.menu) ++changeCounter;
    esConfig = config;
  }
  if (revisionChanged) WriteLogLine(DescribeEsConfig(config));
}
