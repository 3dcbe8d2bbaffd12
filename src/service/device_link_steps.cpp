// The browser sign-in as the worker drives it: the start asks the service for
// a link and opens its page; the poll waits for the controller's approval and
// installs the token that comes with it. Neither ever writes the link's
// secret or the token to the log or the chat.
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "config/token.h"
#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/device_label.h"
#include "service/device_link_replies.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

constexpr std::int64_t kLinkLifetimeMs = 600'000;
constexpr std::int64_t kPollPeriodMs = 2'000;

// The longest short code the chat line and the menu show.
constexpr std::size_t kShortCodeCap = 32;

// Ends the link that started at `startTick`, unless it already ended (the
// menu's cancel, which is the only other writer). True when this call ended it.
bool EndLink(std::uint64_t startTick) { return deviceLinkStartTick.compare_exchange_strong(startTick, 0); }

// The sign-in ended without a token (or never started): the host timer says
// so. Work that asked for it asks no more; the next click prompts again.
void NoteLinkFailed() { deviceLinkFailed.store(true); }

// The chat line of a started link: where to look and which code to approve.
std::string StartNotice(const std::string& shortCode, bool pageOpened) {
  const std::string where = pageOpened ? "the page that opened in your browser" : "the Varnoke web site";
  if (shortCode.empty()) return "browser sign-in started - approve this computer on " + where;
  return "browser sign-in started - approve the code " + shortCode + " on " + where;
}

}  // namespace

void StartDeviceLinkStep() {
  if (!deviceLinkRequested.exchange(false)) return;
  // A computer name in a code page other than UTF-8 must not stop the
  // sign-in: its odd bytes go out replaced.
  const std::string body =
      nlohmann::json{{"label", DeviceLabel()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string response;
  LinkStartReply reply;
  if (!HttpPost(apiHost, 443, "/api/link/start", body, response, "") || !ReadLinkStartReply(response, reply)) {
    // A failed start leaves a running link as it was.
    NoteLinkFailed();
    return;
  }
  const bool openPage = !reply.url.empty() && IsSignInPageUrl(reply.url);
  const std::string shortCode = CleanServiceText(reply.shortCode, kShortCodeCap);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    deviceLinkCode = reply.code;
    deviceLinkSecret = reply.secret;
    deviceLinkShortCode = shortCode;
    generalNotice = PendingNotice{StartNotice(shortCode, openPage), true};
    ++changeCounter;  // the menu's cancel row shows the short code
  }
  if (openPage) {
    OpenInBrowser(reply.url);
  } else if (!reply.url.empty()) {
    WriteLogLine("device link: the sign-in page the service named is not an https address - not opened");
  }
  // Set last: whoever sees the link running finds its strings in place.
  deviceLinkStartTick.store(GetTickCount64());
}

void PollDeviceLinkStep() {
  // Lives as long as the process and is not reset by a new link, so a new
  // link is polled at once unless the last poll was under 2 s ago.
  static std::uint64_t lastPollTick = 0;
  const std::uint64_t startTick = deviceLinkStartTick.load();
  if (startTick == 0) return;
  if (static_cast<std::int64_t>(GetTickCount64() - startTick) > kLinkLifetimeMs) {
    if (EndLink(startTick)) NoteLinkFailed();
    return;
  }
  const std::uint64_t now = GetTickCount64();
  if (static_cast<std::int64_t>(now - lastPollTick) < kPollPeriodMs) return;
  lastPollTick = now;

  std::string body;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    body = nlohmann::json{{"code", deviceLinkCode}, {"secret", deviceLinkSecret}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::string response;
  int status = 0;
  if (!HttpPost(apiHost, 443, "/api/link/poll", body, response, "", &status)) {
    // The service refused the link or forgot it. A cancel that came while
    // the poll was out has ended it already: nothing more to say.
    if ((status == 404 || status == 410) && EndLink(startTick)) NoteLinkFailed();
    return;
  }
  std::string sent;
  if (ReadLinkPollReply(response, sent) != LinkPollAnswer::ready) return;

  // The token comes the way a pasted one does: trimmed, then only visible
  // ASCII. One the header or the token file cannot carry ends the link; the
  // token in force stays.
  const std::string token = TrimTokenText(sent);
  const bool usable = IsUsableToken(token);
  bool installed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Only the link this poll asked about, and only while it still runs: an
    // answer that arrives after a cancel installs nothing.
    if (!EndLink(startTick)) return;
    if (usable) {
      installed = SetToken(token);
      deviceLinkCode.clear();
      deviceLinkSecret.clear();
    }
    ++changeCounter;  // the menu's token row comes back
  }
  if (!installed) {
    WriteLogLine("device link: the service sent a token that cannot be used (empty, blanks, control bytes or "
                 "non-ASCII) - ignored, the link ended");
    NoteLinkFailed();
    return;
  }
  WakePollThread();
  deviceLinked.store(true);
}
