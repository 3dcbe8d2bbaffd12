// The lighting panel's answers: the pairing reply's page path (which must
// never lead the browser off the site) and the ground-map probe's verdict.
#include <string>

#include "fuzz_input.h"
#include "platform/http/request_headers.h"
#include "service/ground_map_probe.h"
#include "service/panel_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  const std::string path = ReadPanelPath(body);
  if (!path.empty()) FuzzCheck(path[0] == '/' && IsVisibleAscii(path));
  ProbeSaysUnchanged(body);
  return 0;
}
