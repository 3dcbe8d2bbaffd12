#include "scope/screen_commands.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "config/pinned_settings.h"
#include "scope/claim_commands.h"
#include "scope/command_call.h"
#include "scope/lead_on_commands.h"
#include "scope/scope_screen.h"
#include "scope/screen_hooks.h"
#include "scope/settings_commands.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

using CommandHandler = AfterCommand (*)(ScopeScreen&, const CommandCall&);

constexpr int kAnyFields = -1;  // the rest of the text, taken whole

struct CommandRow {
  std::string_view word;
  bool prefixed;
  int fields;  // a prefixed command's fields after the word; kAnyFields: not split
  CommandHandler handler;
};

// The FTG list panel's and aircraft menu's commands: follow-the-greens,
// above the scope, carries them out (screen_hooks.h).
AfterCommand FtgCommand(ScopeScreen& screen, const CommandCall& call) {
  if (screenHooks.ftgCommand) return screenHooks.ftgCommand(screen, call);
  WriteLogLine("screen command ignored: " + KeyForDisplay(call.text));
  return AfterCommand::kNoRefresh;
}

constexpr bool kFixed = false;  // fixed: the whole text
constexpr bool kPrefixed = true;   // prefixed: the word, 0x1F, the fields

// In matching order; the first row that matches decides.
constexpr CommandRow kCommands[] = {
    {"auto", kFixed, 0, ChangeMenuSetting},
    {"vrntags", kFixed, 0, ChangeMenuSetting},
    {"ftgpanel", kFixed, 0, FtgCommand},
    {"lightpanel", kFixed, 0, RequestLightingPanel},
    {"srvmenu", kPrefixed, kAnyFields, OpenServicePage},
    {"fpclose", kFixed, 0, FtgCommand},
    {"fpmin", kFixed, 0, FtgCommand},
    {"lmc", kPrefixed, 2, CloseMiniWindow},
    {"lmp", kPrefixed, 3, PickLineNearClick},
    {"lmb", kPrefixed, 3, PickLineOfButton},
    {"lom", kPrefixed, 3, RunPickWindowItem},
    {"fam", kPrefixed, kAnyFields, FtgCommand},
    {"fpcs", kPrefixed, kAnyFields, FtgCommand},
    {"fpshow", kPrefixed, kAnyFields, FtgCommand},
    {"fpsup", kFixed, 0, FtgCommand},
    {"fpsdn", kFixed, 0, FtgCommand},
    {"fpsugjoin", kFixed, 0, FtgCommand},
    {"fprollwin", kFixed, 0, FtgCommand},
    {"fpmine", kFixed, 0, FtgCommand},
    {"fpbehind", kFixed, 0, FtgCommand},
    {"fpahead", kFixed, 0, FtgCommand},
    {"fpemer", kFixed, 0, FtgCommand},
    {"fpgo", kPrefixed, kAnyFields, FtgCommand},
    {"fpstop", kPrefixed, kAnyFields, FtgCommand},
    {"fpterm", kPrefixed, kAnyFields, FtgCommand},
    {"barvis", kFixed, 0, ChangeMenuSetting},
    {"barsize", kFixed, 0, ChangeMenuSetting},
    {"nehide", kFixed, 0, ChangeMenuSetting},
    {"unclhide", kFixed, 0, ChangeMenuSetting},
    {"ihpunclhide", kFixed, 0, ChangeMenuSetting},
    {"ihphide", kFixed, 0, ChangeMenuSetting},
    {"ihpdisp", kFixed, 0, ChangeMenuSetting},
    {"ihpdot", kFixed, 0, ChangeMenuSetting},
    {"ihpauto", kFixed, 0, SetAllIhpAutomatic},
    {"aprondim", kFixed, 0, ChangeMenuSetting},
    {"lvp", kFixed, 0, SwitchLvpOfClaims},
    {"lvpclose", kFixed, 0, CloseLvpPanel},
    {"lvpap", kPrefixed, 1, SwitchAirportLvp},
    {"lvphide", kFixed, 0, ChangeMenuSetting},
    {"thlsound", kFixed, 0, ChangeMenuSetting},
    {"thlhz", kFixed, 0, OpenNumberEditBox},
    {"token", kFixed, 0, StartBrowserSignIn},
    {"linkcancel", kFixed, 0, CancelBrowserSignIn},
    {"scrollup", kFixed, 0, ScrollMenu},
    {"scrolldown", kFixed, 0, ScrollMenu},
    {"sect", kPrefixed, 1, ToggleMenuSection},
    {"relshow", kFixed, 0, ChangeMenuSetting},
    {"leadshow", kFixed, 0, ChangeMenuSetting},
    {"leadauto", kFixed, 0, ChangeMenuSetting},
    {"leadoff", kFixed, 0, ChangeMenuSetting},
    {"leadclose", kFixed, 0, CloseAllMiniWindows},
    {"leadminisec", kFixed, 0, OpenNumberEditBox},
    {"relcantic", kFixed, 0, OpenNumberEditBox},
    {"relairborne", kFixed, 0, OpenNumberEditBox},
    {"reldepspd", kFixed, 0, OpenNumberEditBox},
    {"relarrwin", kFixed, 0, OpenNumberEditBox},
    {"ap", kPrefixed, 1, ToggleAirportRows},
    {"bar", kPrefixed, 2, ToggleRunwayClaim},
    {"offrel", kPrefixed, 3, ReleaseInactiveClaim},
    {"thl", kPrefixed, 2, ToggleRunwayClaim},
    {"rel", kPrefixed, 2, ToggleRunwayClaim},
};

bool MatchesCommand(const CommandRow& row, std::string_view text) {
  if (!row.prefixed) return text == row.word;
  return text.size() > row.word.size() && text.compare(0, row.word.size(), row.word) == 0 &&
         text[row.word.size()] == kKeySeparator;
}

// The fields of a prefixed command when they are what it takes.
bool ReadCommandFields(const CommandRow& row, std::string_view text, CommandCall& call) {
  if (!row.prefixed || row.fields == kAnyFields) return true;
  call.fields = SplitKeyFields(text.substr(row.word.size() + 1));
  return static_cast<int>(call.fields.size()) == row.fields &&
         std::none_of(call.fields.begin(), call.fields.end(), [](const std::string& f) { return f.empty(); });
}

}  // namespace

void HandleScreenCommand(ScopeScreen& screen, const std::string& command, RECT area, POINT point) {
  // A row whose setting the service pinned is marked in the menu; its click
  // does nothing, not even a refresh.
  if (IsMenuRowPinned(command)) return;
  const auto row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                [&](const CommandRow& r) { return MatchesCommand(r, command); });
  CommandCall call{command, {}, area, point};
  const bool known = row != std::end(kCommands);
  if (!known || !ReadCommandFields(*row, command, call)) {
    WriteLogLine("screen command ignored: " + KeyForDisplay(command));
    // A text no command has redraws the screen; a command whose parts
    // cannot be split does not even that.
    if (!known) screen.RequestRefresh();
    return;
  }
  if (row->handler(screen, call) == AfterCommand::kRefresh) screen.RequestRefresh();
}
