// The service's answers to a device link: the start reply (codes and the
// sign-in page) and a poll's reply (pending, or ready with the token).
#include <string>

#include "fuzz_input.h"
#include "platform/http/request_headers.h"
#include "service/device_link_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  LinkStartReply start;
  start.code = "held";
  if (!ReadLinkStartReply(body, start)) FuzzCheck(start.code == "held");
  if (IsSignInPageUrl(start.url)) FuzzCheck(start.url.rfind("https://", 0) == 0 && IsVisibleAscii(start.url));

  std::string token;
  const LinkPollAnswer answer = ReadLinkPollReply(body, token);
  if (answer == LinkPollAnswer::ready) FuzzCheck(!token.empty());
  return 0;
}
