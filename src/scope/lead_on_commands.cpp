#include "scope/lead_on_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/sys/clock.h"
#include "scope/lead_on_windows.h"
#include "scope/pick_window_rows.h"
#include "scope/scope_screen.h"
#include "state/bar_table.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/lead_on_display.h"
#include "state/light_commands.h"
#include "state/light_status.h"
#include "state/linked_bars.h"
#include "state/shared_state.h"
#include "state/unread_light_status.h"
#include "util/log.h"

namespace {

constexpr int kMaskBits = 32;

// The leading decimal digits of `text` (0 without any), saturating far
// beyond any line number.
int LeadingNumber(const std::string& text) {
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(value);
}

// The number of the bar's lead-on lines. Caller holds stateMutex.
int CountLines(const std::string& icao, const std::string& barId) {
  return static_cast<int>(std::count_if(leadOnLines.begin(), leadOnLines.end(), [&](const LeadOnLine& line) {
    return line.airport == icao && line.bar == barId;
  }));
}

// The bar's line `n` in table order, or null. Caller holds stateMutex.
const LeadOnLine* NthLine(const std::string& icao, const std::string& barId, int n) {
  for (const LeadOnLine& line : leadOnLines) {
    if (line.airport != icao || line.bar != barId) continue;
    if (n-- == 0) return &line;
  }
  return nullptr;
}

// True, with the reason in the log, when line `n` of the bar is out of
// service: picking it would drop the bar for a line that never lights.
// Caller holds stateMutex.
bool RefuseInopLine(const std::string& key, const std::string& icao, const std::string& barId, int n) {
  const LeadOnLine* line = NthLine(icao, barId, n);
  if (!line || !IsLeadOnLineInop(*line, inopKeys)) return false;
  WriteLogLine("lead-on " + KeyForDisplay(key) + ": line " + std::to_string(n + 1) +
               " is out of service (INOP) - nothing picked");
  return true;
}

// The bar when the controller may act on it now. Caller holds stateMutex.
StopBar* BarToAct(const std::string& icao, const std::string& barId) {
  StopBar* bar = EditStopBar(barTable, icao, barId);
  if (!bar || !IsBarRunwayMine(*bar, barClaims) || !controllerEligible) return nullptr;
  return bar;
}

// True, with the controller told, while the airport's light states are not
// known: the bar's lights, its IHP and its lead-on lines would be switched
// from the record's defaults. Caller holds stateMutex.
bool RefuseUnreadStatus(const std::string& icao) {
  if (!IsLightStatusUnread(icao)) return false;
  generalNotice = PendingNotice{LightStatusUnreadText(icao), false};
  return true;
}

std::int64_t MiniWindowDeadline(std::int32_t seconds) {
  return seconds > 0 ? SteadyNanoseconds() + static_cast<std::int64_t>(seconds) * kNanosecondsPerSecond
                     : std::numeric_limits<std::int64_t>::max();
}

// "ihp:on", "ihp:off", anything else "ihp:..." (automatic). Caller holds
// stateMutex.
void SwitchIhp(StopBar& bar, const std::string& key, const std::string& item) {
  if (!IsSpecialRecord(bar) || !bar.ihpControllable) {
    WriteLogLine("ihp " + KeyForDisplay(key) + ": refused - automatic here (no ATC override)");
    return;
  }
  const std::int32_t state = item == "ihp:on" ? 1 : item == "ihp:off" ? -1 : 0;
  SetIhpState(bar, state);
  const std::string airport = bar.airport;
  const std::vector<std::string> linked = ListLinkedBars(barTable, airport, bar.id);
  const std::int32_t seq = QueueIhpCommand(airport, bar.id, state, linked);
  // Linked IHPs switch with it under the same sequence; linked plain bars do not.
  const std::int64_t now = SteadyNanoseconds();
  for (const std::string& name : linked) {
    StopBar* partner = EditStopBar(barTable, airport, name);
    if (!partner || !IsSpecialRecord(*partner)) continue;
    SetIhpState(*partner, state);
    PendingIhpCommand pending;
    pending.desiredState = state;
    pending.sequence = seq;
    pending.time = now;
    pendingIhpCommands[MakeCompositeKey(airport, name)] = pending;
  }
  ++changeCounter;
  std::string line = "ihp " + KeyForDisplay(key) + " -> " + (state > 0 ? "ON" : state < 0 ? "OFF" : "automatic");
  if (!linked.empty()) line += " (linked: " + std::to_string(linked.size()) + " partners pended)";
  WriteLogLine(line);
}

// "all", "off", "pick:<n>" and "inop:<n>" on a bar that is not a no-entry
// bar. Caller holds stateMutex.
void PickLines(StopBar& bar, const std::string& key, const std::string& item) {
  const int lines = CountLines(bar.airport, bar.id);
  if (item.rfind(kPickRowInop, 0) == 0) {
    // An out-of-service line's row: it only says why it picks nothing.
    RefuseInopLine(key, bar.airport, bar.id, LeadingNumber(item.substr(std::string_view(kPickRowInop).size())));
  } else if (item == "all") {
    leadOnPicks[key] = lines >= kMaskBits ? ~std::uint32_t{0} : (std::uint32_t{1} << lines) - 1;
    ClearBarForPick(bar, key);
    if (lines > 0) OpenMiniWindow(key);
    ++changeCounter;
    WriteLogLine("lead-on " + KeyForDisplay(key) + " -> all lines on");
  } else if (item == "off") {
    leadOnPicks[key] = 0;
    ++changeCounter;
    WriteLogLine("lead-on " + KeyForDisplay(key) + " -> all off");
  } else if (item.rfind("pick:", 0) == 0) {
    const int n = LeadingNumber(item.substr(5));
    if (n >= lines) {
      // A window drawn before the map changed: the line is gone, and the bar
      // is not dropped for nothing.
      WriteLogLine("lead-on " + KeyForDisplay(key) + ": line " + std::to_string(n + 1) +
                   " is not at this bar - nothing picked");
      return;
    }
    if (RefuseInopLine(key, bar.airport, bar.id, n)) return;
    const std::uint32_t bit = std::uint32_t{1} << (n % kMaskBits);
    const auto old = leadOnPicks.find(key);
    const std::uint32_t mask = (old == leadOnPicks.end() ? 0 : old->second) ^ bit;
    leadOnPicks[key] = mask;
    if (mask != 0) {
      ClearBarForPick(bar, key);
      OpenMiniWindow(key);
    }
    ++changeCounter;
    WriteLogLine("lead-on " + KeyForDisplay(key) + " -> line " + std::to_string(n + 1) +
                 ((mask & bit) ? " on" : " off") + " (mask " + std::to_string(mask) + ")");
  }
}

// The bar key and line number of an "lmp" or "lmb" command.
struct LineCommand {
  std::string icao;
  std::string barId;
  int line = 0;
};
LineCommand ReadLineCommand(const CommandCall& call) {
  return LineCommand{call.fields[0], call.fields[1], LeadingNumber(call.fields[2])};
}

}  // namespace

void ClearBarForPick(StopBar& bar, const std::string& key) {
  if (!bar.on) return;
  bar.on = false;
  // A stamp of its own, as a click's: a later clear of the bar then never
  // stands for this one while it may still land.
  const std::uint64_t stamp = ++changeCounter;
  QueueBarCommand(bar.airport, bar.id, false, stamp, {});
  manualOnBars.erase(key);
  if (autoMode) {
    autoRelightDue[key] = SteadyNanoseconds() + static_cast<std::int64_t>(autoMode_time) * kNanosecondsPerSecond;
  } else {
    autoRelightDue.erase(key);
  }
}

void OpenMiniWindow(const std::string& key) {
  if (leadShow.load() == 0) return;
  leadOnMiniWindows[key] = LeadOnMiniWindow{MiniWindowDeadline(leadMiniSec.load()), false, false};
}

void PickLeadOnLine(const std::string& icao, const std::string& barId, int n) {
  const std::string key = MakeCompositeKey(icao, barId);
  const HeldLightWake sendFromHere;  // ends after the lock
  std::lock_guard<std::mutex> lock(stateMutex);
  StopBar* bar = BarToAct(icao, barId);
  if (!bar || bar->noentry || n < 0 || n >= CountLines(icao, barId)) return;
  if (RefuseUnreadStatus(icao) || RefuseInopLine(key, icao, barId, n)) return;
  leadOnPicks[key] = std::uint32_t{1} << (n % kMaskBits);
  ClearBarForPick(*bar, key);
  // The window shows what was picked, even where indicators are off.
  leadOnMiniWindows[key] = LeadOnMiniWindow{MiniWindowDeadline(leadMiniSec.load()), false, false};
  ++changeCounter;
  WriteLogLine("lead-on " + KeyForDisplay(key) + " -> line " + std::to_string(n + 1) + " (picked, bar cleared)");
}

AfterCommand RunPickWindowItem(ScopeScreen&, const CommandCall& call) {
  const std::string& icao = call.fields[0];
  const std::string& barId = call.fields[1];
  const std::string& item = call.fields[2];
  if (!FindPickWindow(icao, barId)) return AfterCommand::kNoRefresh;
  if (item == "close") {
    ClosePickWindow(icao, barId);
    return AfterCommand::kRefresh;
  }
  if (item == "why") return AfterCommand::kRefresh;

  const std::string key = MakeCompositeKey(icao, barId);
  const HeldLightWake sendFromHere;  // ends after the lock
  std::lock_guard<std::mutex> lock(stateMutex);
  StopBar* bar = BarToAct(icao, barId);
  if (!bar) {
    ClosePickWindow(icao, barId);
    return AfterCommand::kNoRefresh;
  }
  if (RefuseUnreadStatus(icao)) return AfterCommand::kRefresh;
  if (item.rfind("ihp:", 0) == 0) {
    SwitchIhp(*bar, key, item);
  } else if (bar->noentry) {
    generalNotice = PendingNotice{bar->name + " @ " + icao + ": No entry - the red is locked", false};
  } else {
    PickLines(*bar, key, item);
  }
  return AfterCommand::kRefresh;
}

AfterCommand CloseMiniWindow(ScopeScreen&, const CommandCall& call) {
  std::lock_guard<std::mutex> lock(stateMutex);
  leadOnMiniWindows.erase(MakeCompositeKey(call.fields[0], call.fields[1]));
  ++changeCounter;
  return AfterCommand::kRefresh;
}

AfterCommand PickLineNearClick(ScopeScreen& screen, const CommandCall& call) {
  const LineCommand command = ReadLineCommand(call);
  const int line = NearestDrawnLine(screen.leadOnPolygons, MakeCompositeKey(command.icao, command.barId),
                                    call.point, command.line);
  PickLeadOnLine(command.icao, command.barId, line);
  return AfterCommand::kRefresh;
}

AfterCommand PickLineOfButton(ScopeScreen&, const CommandCall& call) {
  const LineCommand command = ReadLineCommand(call);
  PickLeadOnLine(command.icao, command.barId, command.line);
  return AfterCommand::kRefresh;
}

AfterCommand CloseAllMiniWindows(ScopeScreen&, const CommandCall&) {
  std::lock_guard<std::mutex> lock(stateMutex);
  leadOnMiniWindows.clear();
  miniWindowPlaces.clear();
  miniWindowOffsets.clear();
  ++changeCounter;
  return AfterCommand::kRefresh;
}

AfterCommand SetAllIhpAutomatic(ScopeScreen&, const CommandCall&) {
  std::lock_guard<std::mutex> lock(stateMutex);
  int count = 0;
  std::string unread;  // an airport whose IHPs' states are not known yet
  if (controllerEligible) {
    for (StopBar& bar : barTable.Edit()) {
      if (!IsSpecialRecord(bar) || !bar.ihpControllable || bar.inop || !IsBarRunwayMine(bar, barClaims)) continue;
      if (IsLightStatusUnread(bar.airport)) {
        if (unread.empty()) unread = bar.airport;
        continue;
      }
      if (bar.ihpState == 0) continue;
      SetIhpState(bar, 0);
      QueueIhpCommand(bar.airport, bar.id, 0, {});
      ++count;
    }
    if (count > 0) ++changeCounter;
  }
  if (!unread.empty()) generalNotice = PendingNotice{LightStatusUnreadText(unread), false};
  WriteLogLine("ihp all -> automatic (" + std::to_string(count) + ")");
  return AfterCommand::kRefresh;
}
