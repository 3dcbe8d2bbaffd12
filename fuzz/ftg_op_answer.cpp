// The service's answer to a refused FTG operation as the outbox reads it:
// an error text fit for the chat and the log, and the revision mismatch
// found only in it.
#include <string>

#include "fuzz_input.h"
#include "service/ftg_op_answer.h"
#include "util/service_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FtgOpAnswer answer = ReadFtgOpAnswer(std::string(FuzzText(data, size)));
  FuzzCheck(answer.error.size() <= kServiceTextCap);
  for (const char c : answer.error) FuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FuzzCheck(!answer.revMismatch || answer.error.find("rev mismatch") != std::string::npos);
  return 0;
}
