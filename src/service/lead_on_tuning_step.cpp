// The lead-on sensor tuning the service may override.
#include <mutex>
#include <string>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/lead_on_tuning.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr std::int64_t kTuningPeriod = 600 * kNanosecondsPerSecond;

}  // namespace

void RunLeadOnTuningStep(std::int64_t& lastRequestAt) {
  if (SteadyNanoseconds() - lastRequestAt < kTuningPeriod) return;
  // Stamped before the request, so a failed attempt waits a full period too.
  lastRequestAt = SteadyNanoseconds();
  std::string body;
  if (!HttpGet(apiHost, 443, "/api/es/leadparams", body, "")) return;

  std::string revision;
  LeadOnTuning tuning;
  if (!ReadLeadOnTuningReply(body, revision, tuning)) return;

  bool revisionChanged = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    revisionChanged = revision != leadOnTuningRevision;
    leadOnTuning = tuning;
    leadOnTuningRevision = revision;
  }
  if (revisionChanged) WriteLogLine(DescribeLeadOnTuning(revision, tuning));
}
