// A light-status document ("/api/status/<ICAO>") and the runway data
// ("/api/runways/<ICAO>"): the checks the worker makes before it keeps one.
#include <set>
#include <string>

#include "fuzz_input.h"
#include "state/map_status.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded()) return 0;
  ParseMapStatus(document, {});
  ParseMapStatus(document, {"B1", "L1"});
  std::set<std::string> names;
  ReadInopNames(document, names);
  ParseRunwayData(document);
  return 0;
}
