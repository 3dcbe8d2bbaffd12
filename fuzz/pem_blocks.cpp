// A certificate bundle's blocks: each a whole block of the text, in order,
// never overlapping, whatever the file holds.
#include "fuzz_input.h"
#include "platform/http/pem_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = FuzzText(data, size);
  const char* after = text.data();
  std::size_t at = 0;
  for (std::string_view block = NextPemBlock(text, at); !block.empty(); block = NextPemBlock(text, at)) {
    FuzzCheck(block.data() >= after && block.data() + block.size() <= text.data() + text.size());
    FuzzCheck(block.substr(0, 11) == "-----BEGIN ");
    FuzzCheck(block.find("-----END ") != std::string_view::npos);
    // The reader always moves on: no block is found twice.
    FuzzCheck(at == static_cast<std::size_t>(block.data() + block.size() - text.data()));
    after = block.data() + block.size();
  }
  return 0;
}
