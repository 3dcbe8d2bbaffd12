#include "host/command_reverts.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/clock.h"
#include "scope/bar_label.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/relight.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "util/log.h"
#include "util/service_text.h"

void RevertUnacknowledgedCommands() {
  std::vector<std::string> logLines;
  std::vector<std::string> chatTexts;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // What the workers found out about commands that landed late.
    for (std::string& text : lightCommandNotices) chatTexts.push_back(std::move(text));
    lightCommandNotices.clear();
    if (!unansweredBarCommands.empty()) ExpireUnansweredCommands(SteadyNanoseconds());
    const auto bars = RevertExpiredBarCommands(barTable, pendingBarCommands);
    // Per failure kind, so each group says why.
    std::map<std::int32_t, std::vector<std::pair<std::string, std::string>>> unsent;
    const std::int64_t now = SteadyNanoseconds();
    for (const RevertedBarCommand& r : bars) {
      const KeyParts key = SplitItemKey(r.key);
      const StopBar* bar = FindStopBar(barTable, key.airport, key.item);
      const std::string label = bar ? FormatBarLabel(*bar) : CleanServiceText(key.item);
      const std::string displayName = BarChatName(bar, key.item);
      if (!r.entry.on && r.changed) {
        // The clear did not take: nothing to re-light, and no recent clear
        // for the lead-on logic to react to.
        recentBarClears.erase(r.key);
        autoRelightDue.erase(r.key);
      }
      // A re-light whose ON never went out (the lane was busy that long) is
      // due again: the bar was cleared and is still to be lit. Without a
      // token it could not go out either way, and is told. One that keeps
      // not going out is told too, once per streak.
      const bool relightAgain =
          r.entry.relight && !r.entry.sent && r.changed && r.entry.sendFailure != kSendFailureNoToken;
      if (relightAgain) {
        autoRelightDue[r.key] = now;
        // Made again, it is told as the one it replaces would have been.
        if (r.entry.relightTold) toldRelights[r.key] = now;
        const std::int32_t misses = r.entry.relightMisses + 1;
        relightRetries[r.key] = RelightRetry{now, misses};
        if (misses == kRelightMissesTold) chatTexts.push_back(RelightNotSentText(displayName, key.airport));
      }
      lightCommandOutbox.erase(DropQueuedBarCommand(lightCommandOutbox.begin(), lightCommandOutbox.end(),
                                                    key.airport, key.item, r.entry),
                               lightCommandOutbox.end());
      logLines.push_back("status " + key.airport + "/" + label + " -> " + (r.entry.on ? "ON" : "OFF") +
                         " not acknowledged in 8 s, reverted" + (r.entry.primary ? "" : " (linked partner)"));
      // Told also when the bar already shows what the service has, while an
      // older command of the other state may still land: that landing would
      // undo this command, which the controller must know did not take.
      const bool told = r.changed || (bar && !bar->inop && MayLandLate(r.key, r.entry.on, now));
      if (r.entry.primary && told && !relightAgain) {
        unsent[r.entry.sendFailure].emplace_back(key.airport, displayName);
        // Told it is not confirmed: should its state show after all, the
        // controller is told what the service shows, and a clear's re-light
        // comes back.
        NoteBarCommandToldUnconfirmed(r.key, r.entry.on, r.entry.stamp, bar ? bar->on : !r.entry.on);
      }
    }
    for (const auto& [failure, items] : unsent) {
      for (std::string& text : ReportUnsentCommands(items, SendFailureWords(failure))) {
        chatTexts.push_back(std::move(text));
      }
    }

    const auto ihps = RevertExpiredIhpCommands(barTable, pendingIhpCommands);
    for (const RevertedIhpCommand& r : ihps) {
      const KeyParts key = SplitItemKey(r.key);
      lightCommandOutbox.erase(DropQueuedIhpCommand(lightCommandOutbox.begin(), lightCommandOutbox.end(),
                                                    key.airport, key.item, r.entry),
                               lightCommandOutbox.end());
      logLines.push_back("status " + key.airport + "/IHP-" + CleanServiceText(key.item) +
                         " not acknowledged in 8 s, reverted");
    }
    if (!bars.empty() || !ihps.empty()) ++changeCounter;
  }
  for (const std::string& line : logLines) WriteLogLine(line);
  for (const std::string& text : chatTexts) ShowChatMessage(text, true, true);
}
