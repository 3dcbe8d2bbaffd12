// The worker's small answers: the version, the heartbeat's field LVP and the
// state push's answer (the panel's hideBars, the pinned settings' revision).
#include <string>

#include "fuzz_input.h"
#include "service/reply_readers.h"
#include "state/keys.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  std::string version = "held";
  std::string problem;
  if (!ReadVersionAnswer(body, version, problem)) FuzzCheck(!problem.empty());

  if (const auto states = ReadFieldLvp(body)) {
    for (const auto& [airport, on] : *states) FuzzCheck(IsPlausibleAirportCode(airport));
  }

  const nlohmann::json reply = ParseOutsideJson(body);
  ReadHideBars(reply);
  ReadAnnouncedVaccRevision(reply);
  return 0;
}
