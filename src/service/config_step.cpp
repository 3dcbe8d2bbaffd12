// The configuration the service sends to the plug-in.
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/worker_steps.h"
#include "state/es_config.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"

namespace {

constexpr std::int64_t kConfigPeriod = 300 * kNanosecondsPerSecond;

}  // namespace

void RunConfigurationStep(StepDueTimes& due) {
  // Lives as long as the process, so a new worker thread does not fetch
  // again before the period; the first pass ever fetches at once.
  static std::int64_t lastConfigFetch = SteadyNanoseconds() - 2 * kConfigPeriod;
  if (SteadyNanoseconds() - lastConfigFetch < kConfigPeriod) {
    due.Note(lastConfigFetch + kConfigPeriod);
    return;
  }
  // Stamped before the request, so a failed attempt waits a full period too.
  lastConfigFetch = SteadyNanoseconds();
  due.Note(lastConfigFetch + kConfigPeriod);
  std::string body;
  if (!HttpGet(apiHost, 443, "/api/es/config", body, "")) return;

  // A reply that is no JSON object leaves the configuration in force; nothing
  // is logged or shown for it. One whose "config" is no object leaves it too,
  // with a line. Each member is read by its own rule: one that is unusable
  // keeps its default, the others are taken.
  const nlohmann::json reply = ParseOutsideJson(body);
  if (reply.is_discarded()) return;
  EsConfig config;
  std::vector<std::string> refused;
  if (!ReadEsConfig(reply, siteUrl, config, &refused)) {
    if (!refused.empty()) WriteLogLine(DescribeConfigNotAnObject(reply));
    return;
  }

  bool revisionChanged = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    revisionChanged = config.revision != esConfig.revision;
    // An open menu panel shows the service's rows: redraw when they changed.
    if (config.menu != esConfig.menu) ++changeCounter;
    esConfig = config;
  }
  if (!revisionChanged) return;
  WriteLogLine(DescribeEsConfig(config));
  if (!refused.empty()) WriteLogLine(DescribeRefusedMembers(config, refused));
}
