// Reading the lead-on sensor tuning reply.
#include "service/lead_on_tuning.h"

#include <cstdio>

#include "service/reply_readers.h"
#include "util/outside_json.h"
#include "util/service_text.h"

namespace {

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

bool ReadLeadOnTuningReply(const std::string& body, std::string& revision, LeadOnTuning& tuning) {
  const nlohmann::json reply = ParseOutsideJson(body);
  if (!reply.is_object()) return false;
  std::string readRevision;
  if (const auto rev = reply.find("rev"); rev != reply.end()) {
    if (!rev->is_string()) return false;
    readRevision = rev->get<std::string>();
  }
  const auto params = reply.find("params");
  tuning = ReadLeadOnTuning(params != reply.end() ? *params : nlohmann::json::object());
  revision = std::move(readRevision);
  return true;
}
