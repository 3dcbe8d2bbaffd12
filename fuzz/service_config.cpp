// The service's small documents the worker reads without a token: the
// plug-in configuration ("/api/es/config"), the lead-on sensor tuning
// ("/api/es/leadparams") and the pilot-client roster ("/api/varnoke-active").
// The same bytes go to all three readers; each must keep its own bounds, and
// nothing may throw (the worker's steps catch nothing).
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_input.h"
#include "service/lead_on_tuning.h"
#include "service/pilot_roster.h"
#include "state/es_config.h"
#include "util/outside_json.h"

namespace {

// Both bounds are inclusive. A value equal to `fallback` passes even outside them, so a default
// left in place is accepted, while NaN fails both tests.
bool Within(double value, double lower, double upper, double fallback) {
  return (value >= lower && value <= upper) || value == fallback;
}

const std::string kSite = "https://varnoke.example";

void ReadConfiguration(const std::string& body) {
  const nlohmann::json reply = ParseOutsideJson(body);
  if (reply.is_discarded()) return;
  EsConfig config;
  // A marker the reader must leave untouched when it refuses the reply.
  config.revision = "held";
  std::vector<std::string> refused;
  if (!ReadEsConfig(reply, kSite, config, &refused)) {
    // The two refusals allowed are a reply that is no object and a "config" member that is no
    // object. contains() has to come first, because operator[] on a const document must not be
    // given a missing key.
    const bool configNoObject = reply.is_object() && reply.contains("config") && !reply["config"].is_object();
    FuzzCheck(config.revision == "held" && (!reply.is_object() || configNoObject));
    // The count constructor makes one "config" or an empty list, so the refused names must match
    // exactly.
    FuzzCheck(refused == std::vector<std::string>(configNoObject ? 1 : 0, "config"));
    if (configNoObject) FuzzCheck(DescribeConfigNotAnObject(reply).find('\n') == std::string::npos);
    return;
  }
  FuzzCheck(refused.size() <= 6);
  FuzzCheck(config.leadOffAuthority == "scope" || config.leadOffAuthority == "panel" || config.leadOffAuthority == "off");
  FuzzCheck(config.statePushSec >= 5 && config.statePushSec <= 120);
  FuzzCheck(config.menu.size() <= 8);
  for (const EsMenuRow& row : config.menu) {
    FuzzCheck(!row.label.empty() && row.label.size() <= 40);
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
    // as control characters.
    for (const char c : row.label) FuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FuzzCheck(row.url.compare(0, kSite.size() + 1, kSite + "/") == 0);
  }
  DescribeEsConfig(config);
  DescribeRefusedMembers(config, refused);
}

void ReadTuning(const std::string& body) {
  std::string revision = "held";
  LeadOnTuning tuning;
  if (!ReadLeadOnTuningReply(body, revision, tuning)) {
    FuzzCheck(revision == "held");
    return;
  }
  // Untouched defaults give each member its own fallback, so a member the reply leaves out still
  // passes.
  const LeadOnTuning defaults;
  FuzzCheck(Within(tuning.reachM, 100, 1500, defaults.reachM));
  FuzzCheck(Within(tuning.sideDeg, 30, 180, defaults.sideDeg));
  FuzzCheck(Within(tuning.coneDeg, 20, 180, defaults.coneDeg));
  FuzzCheck(Within(tuning.maxGs, 10, 80, defaults.maxGs));
  FuzzCheck(Within(tuning.atBarM, 30, 400, defaults.atBarM));
  FuzzCheck(Within(tuning.closeMs, 0.2, 5, defaults.closeMs));
  FuzzCheck(Within(tuning.moveGs, 0.5, 10, defaults.moveGs));
  FuzzCheck(Within(tuning.aheadDeg, 10, 120, defaults.aheadDeg));
  FuzzCheck(Within(tuning.aheadMinM, 10, 300, defaults.aheadMinM));
  FuzzCheck(DescribeLeadOnTuning(revision, tuning).size() <= 239);
}

void ReadRoster(const std::string& body) {
  std::unordered_set<std::string> callsigns = {"held"};
  std::unordered_set<std::string> capable = {"held"};
  // A refused roster must leave both sets holding their old entry; after an accepted one their
  // content is not checked.
  if (!ReadPilotRoster(body, callsigns, capable)) FuzzCheck(callsigns.count("held") && capable.count("held"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  ReadConfiguration(body);
  ReadTuning(body);
  ReadRoster(body);
  return 0;
}
