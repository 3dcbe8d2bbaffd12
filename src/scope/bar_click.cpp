#include "scope/bar_click.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "config/settings.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "platform/sys/clock.h"
#include "scope/bar_label.h"
#include "scope/bar_visibility.h"
#include "scope/ftg_overlay.h"
#include "scope/lead_on_windows.h"
#include "scope/scope_screen.h"
#include "state/bar_table.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/lead_on_display.h"
#include "state/light_commands.h"
#include "state/linked_bars.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "state/unread_light_status.h"
#include "util/log.h"

namespace {


// A plain click on a lit bar that has lead-on lines in service, while the
// lines are shown but not chosen automatically, first asks which line the
// aircraft takes. Lines out of service cannot be lit: with none other the
// click switches the bar. Caller holds stateMutex.
bool AsksForLeadOn(const StopBar& bar, bool shift) {
  if (shift || !bar.link.empty() || !bar.on || leadShow.load() == 0 || leadAuto.load()) return false;
  return std::any_of(leadOnLines.begin(), leadOnLines.end(), [&](const LeadOnLine& line) {
    return line.airport == bar.airport && line.bar == bar.id && !IsLeadOnLineInop(line, inopKeys);
  });
}

// Opens the pinned mini window of the ask (and on the main radar its pick
// window). Caller holds stateMutex.
void AskForLeadOn(const StopBar& bar, const std::string& key, RECT area) {
  const std::int32_t seconds = leadMiniSec.load();
  LeadOnMiniWindow& window = leadOnMiniWindows[key];
  // The controller needs time to pick, however short the indicator setting is.
  window.expiresAt = seconds > 0 ? SteadyNanoseconds() + std::max(seconds, 15) * kNanosecondsPerSecond
                                 : std::numeric_limits<std::int64_t>::max();
  window.shown = true;
  window.asked = true;
  WriteLogLine("lead-on " + KeyForDisplay(key) + ": asking - candidates up for the pick");
  if (leadShow.load() == 1) PlacePickWindow(bar.airport, bar.id, area.left, area.bottom + 2, 0);
  ++changeCounter;
}

// Switches the bar and its link group and queues the command; returns the
// log line ("" while the log is off: the click's way to the wire is not
// spent on it), which the caller writes once stateMutex is free. Caller
// holds stateMutex.
std::string SwitchBar(StopBar& bar, const std::string& key, bool shift) {
  const std::size_t partners = SwitchBarGroup(bar, !bar.on).switches.size();

  std::string line;
  if (LogLinesWanted()) {
    line = std::string(shift ? "bar(shift-click) " : "bar(left-click) ") + bar.airport + "/" + FormatBarLabel(bar) +
           " -> " + (bar.on ? "ON" : "OFF");
    if (partners != 0) line += " (linked: " + std::to_string(partners) + " partners pended)";
  }

  if (shift) {
    // A deliberate switch: it stays as set, no automatic re-light.
    manualOnBars.insert(key);
    autoRelightDue.erase(key);
    return line;
  }
  manualOnBars.erase(key);
  if (autoMode && !bar.on) {
    autoRelightDue[key] = SteadyNanoseconds() + static_cast<std::int64_t>(autoMode_time) * kNanosecondsPerSecond;
  } else {
    autoRelightDue.erase(key);
  }
  return line;
}

}  // namespace

void ClickStopBar(ScopeScreen& screen, const std::string& id, RECT area, int button, bool shift) {
  // Bars under an FTG route being edited belong to the route editor's clicks.
  if (hideBars.load() || ftgRouteBuildMode || ftgPreviewShown) return;
  if (button != RevaDiridPlugIn::BUTTON_LEFT && button != RevaDiridPlugIn::BUTTON_RIGHT) return;
  const KeyParts parts = SplitItemKey(id);

  if (button == RevaDiridPlugIn::BUTTON_RIGHT && !shift) {
    PlacePickWindow(parts.airport, parts.item, area.left, area.bottom + 2, 0);
    screen.RequestRefresh();
    return;
  }

  {
    // The command's start goes out from this thread once the lock is free.
    const HeldLightWake sendFromHere;
    std::unique_lock<std::mutex> lock(stateMutex);
    StopBar* bar = EditStopBar(barTable, parts.airport, parts.item);
    if (!bar) return;
    if (IsBarHidden(*bar, IsLvpOnAt(bar->airport), barClaimOwners)) return;
    // No-entry and IHP-only bars are served by the pick window's menu.
    if (bar->noentry || bar->type == "ihp") return;
    if (bar->inop) {
      const std::string& name = bar->name.empty() ? bar->id : bar->name;
      generalNotice = PendingNotice{name + " @ " + bar->airport + ": out of service (INOP) - it cannot be lit.", false};
      return;
    }
    if (!IsBarRunwayMine(*bar, barClaims) || !controllerEligible) return;
    if (IsLightStatusUnread(bar->airport)) {
      // Its `on` is the record's default, not the service's state: a switch
      // from it could send the very state the service already shows.
      generalNotice = PendingNotice{LightStatusUnreadText(bar->airport), false};
      const std::string line = std::string(shift ? "bar(shift-click) " : "bar(left-click) ") + bar->airport + "/" +
                               FormatBarLabel(*bar) + " refused: light status not read yet";
      lock.unlock();
      WriteLogLine(line);
      return;
    }

    const std::string key = MakeCompositeKey(bar->airport, bar->id);
    std::string switchLine;
    if (AsksForLeadOn(*bar, shift)) {
      AskForLeadOn(*bar, key, area);
    } else {
      switchLine = SwitchBar(*bar, key, shift);
    }
    // The line (a file opened and closed) is written once stateMutex is
    // free, so a light lane woken meanwhile does not wait for it; logMutex
    // is taken before stateMutex is let go, so none of the lane's lines about
    // the command can come first.
    if (!switchLine.empty()) WriteLogLineAfter(switchLine, [&lock] { lock.unlock(); });
  }
  screen.RequestRefresh();
}
