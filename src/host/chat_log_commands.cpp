// ".vrn log" and the three diagnostic-log switches. The product log switch is
// a setting and saved; the diagnostic logs start off with every start.
#include <atomic>
#include <string>

#include "config/settings_store.h"
#include "host/chat_commands.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/tick_log.h"

namespace {

// Flips the switch; true when it is on now. Host thread, the only writer.
bool Flip(std::atomic<bool>& flag) { return !flag.exchange(!flag.load()); }

// "<name> ON -> <path><note>" or "<name> OFF".
void ReplySwitch(const std::string& name, bool on, const std::string& path, const std::string& note) {
  ChatReply(on ? name + " ON -> " + path + note : name + " OFF");
}

}  // namespace

void RunLogCommand(const ChatCommand&) {
  const bool on = Flip(logEnabled);
  const bool saved = SaveSettings();
  // The first line written while on, so a reader sees where a session starts.
  if (on) WriteLogLine("=== logging started ===");
  if (!saved) {
    ChatReply((on ? "logging ON -> " + ProductLogPath() : std::string("logging OFF")) + SessionOnlyNote(saved));
    return;
  }
  ReplySwitch("logging", on, ProductLogPath(), " (stays on across restarts; .vrn log again to stop)");
}

void RunThlLogCommand(const ChatCommand&) {
  ReplySwitch("THL log", Flip(thlLogEnabled), TickLogPath(TickLog::kThl), "  (per-tick traffic kinematics + decisions)");
}

void RunLeadLogCommand(const ChatCommand&) {
  ReplySwitch("Lead-on log", Flip(leadLogEnabled), TickLogPath(TickLog::kLead),
              "  (per-tick: who the bar is for and why, the held pick, the sensors)");
}

void RunRelLogCommand(const ChatCommand&) {
  ReplySwitch("REL log", Flip(relLogEnabled), TickLogPath(TickLog::kRel), "  (per-tick set states + hazards)");
}
