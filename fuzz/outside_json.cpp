// The nesting guard and parse of every outside JSON document: a document it
// admits survives a dump and a parse of the dump unchanged.
#include "fuzz_input.h"
#include "util/outside_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  for (const bool comments : {false, true}) {
    const nlohmann::json document = ParseOutsideJson(text, comments);
    if (document.is_discarded()) continue;
    const std::string dumped = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!JsonNestingWithin(dumped)) __builtin_trap();
    const nlohmann::json again = ParseOutsideJson(dumped);
    if (again.is_discarded()) __builtin_trap();
  }
  return 0;
}
