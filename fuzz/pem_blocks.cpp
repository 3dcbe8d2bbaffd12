// A certificate bundle's blocks: each a whole block of the text, in order,
// never overlapping, whatever the file holds.
#include "fuzz_input.h"
#include "platform/http/pem_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  const char* after = text.data();
  for (const std::string_view block : PemBlocks(text)) {
    FuzzCheck(block.data() >= after && block.data() + block.size() <= text.data() + text.size());
    FuzzCheck(block.substr(0, 11) == "-----BEGIN ");
    FuzzCheck(block.find("-----END ") != std::string_view::npos);
    after = block.data() + block.size();
  }
  return 0;
}
