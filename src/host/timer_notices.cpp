/*
 * Turns what other code left in shared state into lines in the controller's chat. The functions
 * that show pending state follow one pattern: they lock stateMutex, move or copy what is due into
 * locals while marking it taken, then unlock and talk to the host. Taking and marking happen under
 * the same lock, so a notice is not shown twice and one that arrives meanwhile waits for the next
 * call. Text goes out either through Say, which needs the plug-in object, or through
 * ShowChatMessage.
 */
#include "host/timer_notices.h"

#include <mutex>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "ftg/session/upkeep.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "platform/http/tls_refusal.h"
#include "platform/http/trust_bundle.h"
#include "platform/sys/clock.h"
#include "state/availability.h"
#include "state/claims.h"
#include "state/ftg_outbox.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/product.h"
#include "util/service_text.h"

namespace {

// DisplayUserMessage with the plug-in as sender; flags in the host's order.
void Say(RevaDiridPlugIn::CPlugIn& host, const std::string& text, bool showHandler, bool showUnread,
         bool unreadEvenIfBusy, bool flash, bool needConfirmation) {
  // The local string has to outlive the host call below, which gets only a pointer to its
  // characters.
  const std::string shown = NeedsCleaning(text, kChatLineCap) ? CleanServiceText(text, kChatLineCap) : text;
  host.DisplayUserMessage(pluginName, "", shown.c_str(), showHandler, showUnread, unreadEvenIfBusy, flash,
                          needConfirmation);
}

// Empties the slot explicitly, because a moved-from string may still hold text and the notice
// would then show again. The caller holds stateMutex.
PendingNotice TakeNotice(PendingNotice& slot) {
  PendingNotice taken = std::move(slot);
  slot = PendingNotice{};
  return taken;
}

}  // namespace

void AnnounceDeviceLinked() {
  SaveSettings();
  ShowChatMessage("device linked - the token is in. Remove it any time from your dashboard.", false, true);
}

void AnnounceDeviceLinkFailed() {
  ShowChatMessage("device link failed or timed out - try Change token again, or use Paste a token instead",
                  true, true);
}

void AnnounceLoaded(RevaDiridPlugIn::CPlugIn& host) {
  bool noToken = false;
  {
    // The lock covers only this one look at the token; the greeting itself is sent after it is
    // released.
    std::lock_guard<std::mutex> lock(stateMutex);
    noToken = authToken.empty();
  }
  // With a broken settings.json the controller first has that to fix.
  if (noToken && !settingsStore.settingsBroken) {
    Say(host, "loaded - click the Varnoke button to set your token", true, true, false, false, false);
  } else {
    Say(host, "loaded.", false, false, false, false, false);
  }
}

void ShowPendingNotices(RevaDiridPlugIn::CPlugIn& host) {
  PendingNotice general;
  PendingNotice connection;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    general = TakeNotice(generalNotice);
    connection = TakeNotice(connectionNotice);
  }
  // The general notice comes before the connection one. Empty text means that nothing was pending
  // in that slot.
  for (const PendingNotice& notice : {general, connection}) {
    if (!notice.text.empty()) Say(host, notice.text, true, true, false, !notice.quiet, false);
  }
  // Once per stretch of refusals; the reason is in the log.
  if (TakeTlsRefusalNotice()) {
    Say(host, "the service's certificate was refused - Varnoke cannot connect securely and keeps trying", true, true,
        false, true, false);
  }
  // A certificate bundle that cannot be read, or takes long: each once.
  for (const std::string& line : TakeTrustBundleNotices(SteadyNanoseconds())) {
    // The line goes to the log as well as the chat.
    WriteLogLine(line);
    Say(host, line, true, true, false, true, false);
  }
}

void ShowTokenVerdict() {
  enum class Verdict { none, rejected, accepted } verdict = Verdict::none;
  bool claimsDropped = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    TokenAuthState& a = tokenAuth;
    // A rejection is due again only for a new generation: with generation 3 already shown, another
    // call at 3 stays silent, while a rejection at 4 is shown.
    if (a.rejectNoticeDue && (!a.rejectShown || a.rejectShownGeneration != a.rejectGeneration)) {
      a.rejectShown = true;
      a.rejectShownGeneration = a.rejectGeneration;
      verdict = Verdict::rejected;
    } else if (a.authState == 1 && a.rejectShown) {
      // Clearing the mark makes the acceptance appear once, and only after a rejection that was
      // shown; a token accepted from the start says nothing.
      a.rejectShown = false;
      verdict = Verdict::accepted;
    }
    // claimsDropped latches the revocation, so later calls do not drop claims again while
    // claimsRevoked is still set. DropAllClaims runs with stateMutex held.
    if (a.claimsRevoked && !a.claimsDropped) {
      a.claimsDropped = true;
      DropAllClaims();
      claimsDropped = true;
    }
  }
  // The revocation message already says the token was rejected, so it replaces the plain verdict
  // when both fall due in the same call.
  if (claimsDropped) {
    ShowChatMessage("the server rejected your token and your runway claims ended - use Change token in the "
                    "Varnoke menu",
                    true, true);
    WriteLogLine("token revoked by the server -> claims, intents and pins dropped");
  } else if (verdict == Verdict::rejected) {
    ShowChatMessage("the server rejected your token - use Change token in the Varnoke menu", true, true);
  } else if (verdict == Verdict::accepted) {
    ShowChatMessage("token accepted by the server.", false, true);
  }
}

void ShowAvailabilityAndFtgHandOver(RevaDiridPlugIn::CPlugIn& host) {
  std::vector<std::string> reports;
  FtgHandOver handOver;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const double now = NowSeconds();
    // One reading of the clock serves all three stores, and the pointers let each store itself be
    // passed on rather than a copy.
    for (AvailabilityStore* store : {&airportMapCache, &lightStatusCache, &runwayDataCache}) {
      std::string report = TakeDueReport(*store, now);
      if (!report.empty()) reports.push_back(std::move(report));
    }
    handOver = TakeFtgHandOver();
  }
  // Runs without stateMutex, on the local hand-over. Results are applied first, then the reports
  // are shown, and the notes come last.
  ApplyFtgRouteResults(handOver);
  for (const std::string& report : reports) Say(host, report, false, false, false, false, false);
  ApplyFtgRouteNotes(handOver);
}

void ShowFtgNotice(RevaDiridPlugIn::CPlugIn& host) {
  std::vector<std::string> notices;
  std::vector<std::string> replies;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Swapping with empty local lists takes the texts and clears the shared lists in one step.
    notices.swap(ftgNotice);
    replies.swap(ftgChatReplies);
  }
  for (const std::string& reply : replies) ShowChatMessage(reply, false, true);
  for (const std::string& text : notices) Say(host, text, true, true, false, true, false);
}
