/*
 * Turns each late landing into a queued notice and a status line for the caller, and in auto mode
 * may also schedule a re-light. It reads and changes shared tables without taking a lock itself.
 */
#include "state/late_landings.h"

#include "platform/sys/clock.h"
#include "state/bar_label.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/relight.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "util/service_text.h"

std::vector<std::string> ReportLateLandings(const LateLandings& landings, bool autoMode,
                                            std::int32_t autoModeSeconds) {
  std::vector<std::string> lines;
  for (const auto& [key, landing] : landings) {
    const KeyParts parts = SplitItemKey(key);
    const StopBar* bar = FindStopBar(barTable, parts.airport, parts.item);
    const std::string name = BarChatName(bar, parts.item);
    const std::string airport = CleanServiceText(parts.airport);
    lightCommandNotices.push_back(landing.own ? MayHaveLandedText(name, airport, landing.on)
                                              : LateLandingText(name, airport, landing.on, landing.sentAt));
    std::string line = "status " + airport + "/" + CleanServiceText(parts.item) + " -> " + (landing.on ? "ON" : "OFF") +
                       (landing.own ? " at the service after the unanswered command was told not confirmed - it "
                                      "may have landed late"
                                    : ": an earlier command (sent " + landing.sentAt +
                                          ") may have landed after a newer switch");
    // A re-light needs a landing that is marked for it and left the bar off, and it is not
    // scheduled while a command for the same key is pending.
    if (autoMode && landing.relight && !landing.on && !pendingBarCommands.count(key)) {
      // Widened to 64 bits before multiplying, since a nanosecond count passes the 32-bit range
      // after about two seconds.
      const std::int64_t due = landing.seenAt + static_cast<std::int64_t>(autoModeSeconds) * kNanosecondsPerSecond;
      // Both tables get the same time, replacing an earlier one for this key.
      autoRelightDue[key] = due;
      toldRelights[key] = due;
      line += ", re-light in " + std::to_string(autoModeSeconds) + " s";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
