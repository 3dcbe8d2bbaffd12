// The ".vrn" sub-commands that change one setting and save it: autotime,
// minzoom, apron, auto and recenter. A setting the service pinned is not the
// controller's to change: the command then does nothing and says nothing.
#include <mutex>
#include <optional>
#include <string>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "host/chat_commands.h"
#include "host/chat_words.h"
#include "state/shared_state.h"

namespace {

// The number of the first argument when it lies in [low, high].
std::optional<int> NumberInRange(const ChatCommand& command, int low, int high) {
  const std::optional<int> n = command.args.empty() ? std::nullopt : ReadChatNumber(command.args[0]);
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// Screens draw from the settings at their next refresh; the timer refreshes
// them when the counter moved.
void ShowOnScreens() {
  std::lock_guard<std::mutex> lock(stateMutex);
  ++changeCounter;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

void RunAutoTimeCommand(const ChatCommand& command) {
  if (IsSettingPinned("autoMode_time")) return;
  const std::optional<int> seconds = NumberInRange(command, 10, 60);
  if (!seconds) {
    ChatReply("usage: .vrn autotime <10-60>   (seconds)");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode_time = *seconds;
  }
  const bool saved = SaveSettings();
  ChatReply("Auto re-light time set to " + std::to_string(*seconds) + "s." + SessionOnlyNote(saved));
}

void RunMinZoomCommand(const ChatCommand& command) {
  if (IsSettingPinned("minZoom")) return;
  const std::optional<int> miles = NumberInRange(command, 1, 500);
  if (!miles) {
    ChatReply("usage: .vrn minzoom <1-500>   (NM)");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = *miles;
    ++changeCounter;
  }
  const bool saved = SaveSettings();
  ChatReply("Declutter zoom set to " + std::to_string(*miles) + " NM." + SessionOnlyNote(saved));
}

void RunApronCommand(const ChatCommand& command) {
  const ApronArguments apron = ReadApronArguments(command.args);
  const bool dimWord = apron.word == "dim" || apron.word == "normal";
  if ((dimWord || !apron.off) && IsSettingPinned("apronDim")) return;
  if (apron.off && IsSettingPinned("apronDimOff")) return;
  if (apron.on && IsSettingPinned("apronDimOn")) return;

  if (dimWord) {
    apronDim.exchange(apron.word == "dim");
  } else if (!apron.off) {
    apronDim.exchange(!apronDim.load());
  }
  // A refused percentage refuses the command: one usage text, nothing saved.
  // What was stored before the refusal stays in memory until the next save.
  bool refused = false;
  if (apron.off) {
    if (InRange(*apron.off, 10, 100)) apronDimOff.exchange(*apron.off);
    else refused = true;
  }
  if (apron.on) {
    if (InRange(*apron.on, 10, 100)) apronDimOn.exchange(*apron.on);
    else refused = true;
  }
  if (refused) {
    ChatReply("usage: .vrn apron [dim|normal] [<off% 10-100> [<on% 10-100>]]");
    return;
  }
  const bool saved = SaveSettings();
  ShowOnScreens();
  ChatReply(std::string("Apron bars: ") + (apronDim.load() ? "DIM" : "normal") + "  (off " +
            std::to_string(apronDimOff.load()) + "% / lit " + std::to_string(apronDimOn.load()) + "%)" +
            SessionOnlyNote(saved));
}

void RunAutoCommand(const ChatCommand& command) {
  if (IsSettingPinned("autoMode")) return;
  const std::string word = command.args.empty() ? std::string() : LowerAscii(command.args[0]);
  bool on = false;
  int seconds = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode = word == "on" ? true : word == "off" ? false : !autoMode;
    on = autoMode;
    seconds = autoMode_time;
  }
  const bool saved = SaveSettings();
  ChatReply((on ? "Auto mode ON (re-lights " + std::to_string(seconds) + "s after a manual clear)."
                : std::string("Auto mode OFF.")) +
            SessionOnlyNote(saved));
}

void RunRecenterCommand(const ChatCommand&) {
  btn_x.exchange(-1);
  btn_y.exchange(-1);
  const bool saved = SaveSettings();
  ShowOnScreens();
  ChatReply("Varnoke button moved back to its default position." + SessionOnlyNote(saved));
}
