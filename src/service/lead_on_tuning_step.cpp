// The lead-on sensor tuning the service may override.
#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/lead_on_tuning.h"
#include "service/reply_readers.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

constexpr std::int64_t kTuningPeriod = 600 * kNanosecondsPerSecond;
// Room for the nine numbers behind the revision within the line.
constexpr std::size_t kRevisionCap = 64;

}  // namespace

LeadOnTuning ReadLeadOnTuning(const nlohmann::json& params) {
  // Each value on its own: one the service spoils leaves the default in
  // its place, not the value an earlier reply gave.
  LeadOnTuning tuning;
  ReadRangedNumber(params, tuning.reachM, "reachM", 100, 1500);
  ReadRangedNumber(params, tuning.sideDeg, "sideDeg", 30, 180);
  ReadRangedNumber(params, tuning.coneDeg, "coneDeg", 20, 180);
  ReadRangedNumber(params, tuning.maxGs, "maxGs", 10, 80);
  ReadRangedNumber(params, tuning.atBarM, "atBarM", 30, 400);
  ReadRangedNumber(params, tuning.closeMs, "closeMs", 0.2, 5);
  ReadRangedNumber(params, tuning.moveGs, "moveGs", 0.5, 10);
  ReadRangedNumber(params, tuning.aheadDeg, "aheadDeg", 10, 120);
  ReadRangedNumber(params, tuning.aheadMinM, "aheadMinM", 10, 300);
  return tuning;
}

std::string DescribeLeadOnTuning(const std::string& revision, const LeadOnTuning& t) {
  const std::string shown = revision.empty() ? std::string("(defaults)") : CleanServiceText(revision, kRevisionCap);
  char line[240];
  std::snprintf(line, sizeof line,
                "lead-on tuning rev %s: reach %.0f  side %.0f  cone %.0f  maxGs %.0f  atBar %.0f  close %.1f  "
                "move %.0f  ahead %.0f/%.0fm",
                shown.c_str(), t.reachM, t.sideDeg, t.coneDeg, t.maxGs, t.atBarM, t.closeMs, t.moveGs, t.aheadDeg,
                t.aheadMinM);
  // snprintf may have cut inside a character.
  return CutAtCharBoundary(line, sizeof line - 1);
}

void RunLeadOnTuningStep(std::int64_t& lastRequestAt) {
  if (SteadyNanoseconds() - lastRequestAt < kTuningPeriod) return;
  // Stamped before the request, so a failed attempt waits a full period too.
  lastRequestAt = SteadyNanoseconds();
  std::string body;
  if (!HttpGet(apiHost, 443, "/api/es/leadparams", body, "")) return;

  // A reply that is not an object, or whose "rev" is not a text, changes
  // nothing and is not logged.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return;
  std::string revision;
  if (const auto rev = reply.find("rev"); rev != reply.end()) {
    if (!rev->is_string()) return;
    revision = rev->get<std::string>();
  }
  const auto params = reply.find("params");
  const LeadOnTuning tuning = ReadLeadOnTuning(params != reply.end() ? *params : nlohmann::json::object());

  bool revisionChanged = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    revisionChanged = revision != leadOnTuningRevision;
    leadOnTuning = tuning;
    leadOnTuningRevision = revision;
  }
  if (revisionChanged) WriteLogLine(DescribeLeadOnTuning(revision, tuning));
}
