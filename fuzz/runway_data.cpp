// The runway-data reply ("/api/runways/<ICAO>") as the worker reads it:
// through its cached read (parse, the shape check, the fingerprint), then
// each runway tagged with its airport and read as a runway geometry. Every
// runway the shape check admitted must read; nothing may throw.
#include <string>

#include "fuzz_input.h"
#include "service/cached_document.h"
#include "state/map_records.h"
#include "state/map_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CachedDocument entry;
  CachedRead read;
  read.request = [&](const std::string&) {
    DocumentAnswer answer;
    answer.ok = true;
    answer.status = 200;
    answer.body.assign(FuzzText(data, size));
    return answer;
  };
  read.validator = ParseRunwayData;
  if (!RefreshCachedDocument(entry, read)) return 0;
  if (entry.fingerprint == 0) __builtin_trap();
  const nlohmann::json& document = entry.document;
  if (const auto elevation = document.find("elevFt"); elevation != document.end() && elevation->is_number()) {
    elevation->get<double>();
  }
  for (const nlohmann::json& runway : document.at("runways")) {
    nlohmann::json copy = runway;
    copy["icao"] = "EDDF";
    RunwayGeometry geometry;
    if (!ReadRunwayGeometry(copy, geometry)) __builtin_trap();
  }
  return 0;
}
