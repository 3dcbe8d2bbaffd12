// An airport map ("/api/holds/<ICAO>") as the worker reads it: validated,
// then every part of it taken into the pass.
#include <exception>

#include "fuzz_input.h"
#include "service/airport_map_document.h"
#include "service/cached_document.h"
#include "service/holds_validation.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded()) return 0;
  try {
    if (!ValidateHoldsMap(document)) return 0;
    JsonFingerprint(document);
    AirportMapPass pass;
    ReadAirportMapDocument(pass, document, "EDDF");
    DeriveLvpClasses(pass.bars, 0);
    AirportInopNames(pass, "EDDF");
  } catch (const std::exception&) {
    // The readers refuse a bad part by throwing; the worker catches it.
  }
  return 0;
}
