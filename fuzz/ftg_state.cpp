// The service's FTG state document of one airport on its own (a fetched
// document, or the "ftg" member of a poll answer): its shape check, then the
// state it describes. The reader may refuse a document only with the JSON
// library's own error.
#include "fuzz_input.h"
#include "service/ftg_state_reader.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded()) return 0;
  ValidateFtgState(document);
  try {
    const FtgServerState state = ParseFtgState(document);
    (void)state;
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
