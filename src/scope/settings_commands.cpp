/*
 * Turns clicks on the menu's settings and navigation rows into changed values. Most settings are
 * atomics described by a table that pairs a row's id with its variable and the way it changes; two
 * plain flags are switched under stateMutex instead. Number rows change nothing here and just open
 * an edit box holding the present value.
 */
#include "scope/settings_commands.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

#include "config/edited_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/menu_panel.h"
#include "scope/scope_screen.h"
#include "state/lead_off_switches.h"
#include "state/shared_state.h"
#include "util/text.h"

namespace {

enum class SettingChange { kFlip, kCycleOfThree, kStyle, kSize };

// A setting the host thread alone writes: a load, then an exchange.
struct AtomicSetting {
  // Exactly one of flag and number is set: flag goes with kFlip, number with the other changes.
  std::string_view id;
  std::atomic<bool>* flag;
  std::atomic<std::int32_t>* number;
  SettingChange change;
  bool showsOnScreens;  // the bars look different: changeCounter moves
};

const AtomicSetting kAtomicSettings[] = {
    {"barvis", nullptr, &barStyle, SettingChange::kStyle, false},
    {"barsize", nullptr, &barSize, SettingChange::kSize, false},
    {"nehide", &hideNoentry, nullptr, SettingChange::kFlip, true},
    {"unclhide", &hideUnclaimedBars, nullptr, SettingChange::kFlip, true},
    {"ihpunclhide", &hideUnclaimedIhp, nullptr, SettingChange::kFlip, true},
    {"ihphide", nullptr, &hideIhp, SettingChange::kCycleOfThree, true},
    {"ihpdisp", nullptr, &ihpDisplay, SettingChange::kCycleOfThree, true},
    {"ihpdot", nullptr, &ihpSize, SettingChange::kSize, true},
    {"aprondim", &apronDim, nullptr, SettingChange::kFlip, false},
    {"lvphide", &cat23OnlyInLvp, nullptr, SettingChange::kFlip, false},
    {"thlsound", &thlSound, nullptr, SettingChange::kFlip, false},
    {"relshow", &relShow, nullptr, SettingChange::kFlip, false},
    {"leadshow", nullptr, &leadShow, SettingChange::kCycleOfThree, false},
    {"leadauto", &leadAuto, nullptr, SettingChange::kFlip, false},
    {"leadoff", nullptr, &leadOffMode, SettingChange::kCycleOfThree, false},
};

std::int32_t NextValue(std::int32_t value, SettingChange change) {
  switch (change) {
    case SettingChange::kCycleOfThree: return NextOfCycle(value, 3);
    case SettingChange::kStyle: return NextOfCycle(value, 7);
    case SettingChange::kSize: return NextSizeStep(value);
    case SettingChange::kFlip: break;
  }
  return value;
}

void ChangeAtomic(const AtomicSetting& setting) {
  if (setting.flag) setting.flag->exchange(!setting.flag->load());
  else setting.number->exchange(NextValue(setting.number->load(), setting.change));
  // The moved counter makes the screens take new copies of the shared tables at their next
  // refresh.
  if (setting.showsOnScreens) {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }
}

// The initial text of a number row's edit box, and its function id.
struct EditBox {
  // 0 means the id belongs to no number row, and no box is opened.
  int functionId = 0;
  std::string text;
};

EditBox EditBoxFor(std::string_view id) {
  // Cut, not rounded: a horizon of 29.7 appears as 29.
  if (id == "thlhz") return {kEditThlHorizon, FormatFixed(std::trunc(thlEngine.horizon), 0)};
  if (id == "leadminisec") return {kEditLeadMiniSec, std::to_string(leadMiniSec.load())};
  if (id == "relcantic") return {kEditRelCantic, FormatFixed(relEngine.relCantic, 1)};
  if (id == "relairborne") return {kEditRelAirborne, FormatFixed(relEngine.relAirborne, 0)};
  // Kept in metres per second but edited in knots: a stored 20.6 appears as 40.
  if (id == "reldepspd") return {kEditRelDepSpd, FormatFixed(relEngine.relDepSpd / kMetresPerSecondPerKnot, 0)};
  if (id == "relarrwin") return {kEditRelArrWin, FormatFixed(relEngine.relArrWin, 0)};
  return {};
}

}  // namespace

std::int32_t NextOfCycle(std::int32_t value, std::int32_t length) {
  // Widened so that the largest value plus 1 cannot overflow. The remainder takes the sign of the
  // dividend, so a stored -5 with length 3 gives -4 % 3 = -1, and adding 3 makes it 2. The length
  // must be above 0.
  const long long next = (static_cast<long long>(value) + 1) % length;
  return static_cast<std::int32_t>(next < 0 ? next + length : next);
}

std::int32_t NextSizeStep(std::int32_t value) {
  // A stored 5 leaves 0 and becomes 1, 7 leaves 2 and becomes 3, and -2 is raised to 3 and becomes
  // 4; the answer thus lies in 1..5.
  const std::int32_t rest = value % 5;
  return (rest < 0 ? rest + 5 : rest) + 1;
}

AfterCommand ChangeMenuSetting(ScopeScreen&, const CommandCall& call) {
  // These two are not in the table, as they are guarded by stateMutex. The lock ends with this
  // block, before the settings are saved.
  if (call.text == "auto" || call.text == "vrntags") {
    std::lock_guard<std::mutex> lock(stateMutex);
    bool& flag = call.text == "auto" ? autoMode : showVrnTags;
    flag = !flag;
  } else {
    // ChangeAtomic may lock stateMutex itself, so it must not be held here. An id found in no row
    // changes nothing.
    for (const AtomicSetting& setting : kAtomicSettings) {
      if (setting.id == call.text) ChangeAtomic(setting);
    }
  }
  SaveSettings();
  // Comes after the table loop, so the new mode is already in place when the switches are
  // forgotten.
  if (call.text == "leadoff") {
    std::lock_guard<std::mutex> lock(stateMutex);
    ForgetAllLeadOffSwitches();
  }
  return AfterCommand::kRefresh;
}

AfterCommand OpenNumberEditBox(ScopeScreen& screen, const CommandCall& call) {
  const EditBox box = EditBoxFor(call.text);
  RevaDiridPlugIn::CPlugIn* plugin = screen.GetPlugIn();
  // The text belongs to the local box, so the pointer is good only until this function returns.
  if (box.functionId != 0 && plugin) plugin->OpenPopupEdit(call.area, box.functionId, box.text.c_str());
  return AfterCommand::kRefresh;
}

AfterCommand ScrollMenu(ScopeScreen&, const CommandCall& call) {
  // From row 12 to 7, from row 3 to 0. Any other text scrolls down, stopping short of integer
  // overflow.
  if (call.text == "scrollup") menuScroll = menuScroll > 5 ? menuScroll - 5 : 0;
  else if (menuScroll <= INT_MAX - 5) menuScroll += 5;
  return AfterCommand::kRefresh;
}

AfterCommand ToggleMenuSection(ScopeScreen&, const CommandCall& call) {
  // Throws when the command carries no field, so the section's name is required.
  const std::string& name = call.fields.at(0);
  // Erase answers how many names it removed: 1 means the section was open and is now closed, 0
  // that it has to be opened.
  if (!openMenuSections.erase(name)) openMenuSections.insert(name);
  return AfterCommand::kRefresh;
}
