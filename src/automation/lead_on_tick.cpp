/*
 * Runs one lead-on tick between the shared tables and the evaluation engine. EvaluateLeadOns
 * copies its inputs under stateMutex, evaluates the copy without the lock, adds the results to the
 * caller's documents and commands, then takes the lock again to publish what the scope shows.
 * Asks, pick windows and logs follow after the lock is released. QueueLightStatePosts is a
 * separate step that queues the collected documents and commands, so it belongs after the
 * evaluation that fills them.
 */
#include "automation/lead_on_tick.h"

#include <algorithm>
#include <mutex>

#include "config/settings.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/lead_on_asks.h"
#include "state/lead_on_display.h"
#include "state/lead_on_windows.h"
#include "state/light_commands.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/tick_log.h"

// Carries the engine's state from one tick to the next. It is used here without stateMutex, so
// HasLeadOnWork and EvaluateLeadOns must not run at the same time on different threads.
LeadOnMemory leadOnMemory;

namespace {

constexpr std::int64_t kRecentClearNs = 60'000'000'000;
constexpr std::string_view kLeadPrefix = "LEAD-";

// Everything the engine reads. Takes stateMutex twice: once for the tables,
// once for the tuning.
LeadOnInputs CopyLeadOnInputs() {
  LeadOnInputs in;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The worker held these back while the light status was stale; it names
    // them as the service does, "LEAD-" + id.
    for (const std::string& held : heldLeadOnKeys) {
      const KeyParts parts = SplitItemKey(held);
      // The size test demands at least one character after the prefix: "LEAD-A1" gives the id
      // "A1", a bare "LEAD-" gives nothing.
      if (parts.item.size() > kLeadPrefix.size() && parts.item.compare(0, kLeadPrefix.size(), kLeadPrefix) == 0)
        in.resendKeys.insert(MakeCompositeKey(parts.airport, parts.item.substr(kLeadPrefix.size())));
    }
    // Emptied under the same lock as the loop above, so a key added by another thread afterwards
    // waits for the next tick instead of being lost.
    heldLeadOnKeys.clear();
    in.lines = leadOnLines;
    in.bars = barTable;
    in.activeDepartureRunways = activeDepartureRunways;
    in.barClaims = barClaims;
    in.picks = leadOnPicks;
    in.claimSyncTimes = ownershipReceivedAt;
    in.lightStatusStamps = lightStatusStamps;
    in.inopKeys = inopKeys;
    CopyLightState(in.lightState);
    // The tick's single clock reading: it selects the recent clears here, becomes `now` in
    // seconds, and ages the clears again when the outputs are published.
    in.nowNs = SteadyNanoseconds();
    for (const auto& [key, stamp] : recentBarClears)
      if (in.nowNs - stamp <= kRecentClearNs) in.recentClears.insert(key);
    in.controllerEligible = controllerEligible;
    in.connectedCallsign = controllerCallsign;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    in.tuning = leadOnTuning;
  }
  in.now = static_cast<double>(in.nowNs) / 1e9;
  in.settings.leadShow = leadShow.load();
  in.settings.leadMiniSec = leadMiniSec.load();
  in.settings.leadAuto = leadAuto.load();
  in.leadLog = leadLogEnabled.load();
  return in;
}

// Applies what is shared with the scope and the other threads. Caller holds
// stateMutex; true when a screen must redraw. `layout` is the one the
// outputs were made over.
bool PublishLeadOnOutputs(const LeadOnOutputs& out, const LeadOnLayout& layout, std::int64_t nowNs) {
  for (const std::string& key : out.clearsConsumed) recentBarClears.erase(key);
  std::erase_if(recentBarClears, [&](const auto& entry) { return nowNs - entry.second > kRecentClearNs; });
  for (const std::string& key : out.picksToErase) leadOnPicks.erase(key);

  bool visible = false;
  for (const MiniWindowChange& change : out.miniWindows) {
    if (change.erase) {
      // An erase that finds no window, or is refused, asks for no redraw.
      const auto it = leadOnMiniWindows.find(change.key);
      // A window the controller's click opened stays until it is closed.
      if (it != leadOnMiniWindows.end() && !(it->second.shown && it->second.asked)) {
        leadOnMiniWindows.erase(it);
        visible = true;
      }
    } else {
      leadOnMiniWindows[change.key] = LeadOnMiniWindow{change.expiresAt, change.pinned, false};
      visible = true;
    }
  }

  for (const auto& [key, text] : out.statusTexts) {
    // A new key starts with an empty text, so a first status that is itself empty causes no
    // redraw.
    std::string& shown = leadOnStatusTexts[key];
    visible = visible || shown != text;
    shown = text;
  }
  for (const auto& [key, subject] : out.subjects) {
    const auto it = leadOnSubjects.find(key);
    // A key without a subject means the bar has none now, so the old one is removed.
    if (subject) {
      if (it == leadOnSubjects.end() || it->second != *subject) visible = true;
      leadOnSubjects[key] = *subject;
    } else if (it != leadOnSubjects.end()) {
      leadOnSubjects.erase(it);
      visible = true;
    }
  }
  // Bars left out of this evaluation, such as ones no longer in the table, must not keep an old
  // text or subject.
  auto gone = [&](const auto& entry) { return !out.barsEvaluated.count(entry.first); };
  // The erase stands left of the || on purpose: the other way round it would be skipped whenever
  // `visible` is already true.
  visible = std::erase_if(leadOnStatusTexts, gone) > 0 || visible;
  visible = std::erase_if(leadOnSubjects, gone) > 0 || visible;

  for (std::size_t i = 0; i < leadOnLines.size(); ++i) {
    LeadOnLine& line = leadOnLines[i];
    // The table as the evaluation saw it, unless it changed since.
    const bool same =
        i < layout.lineIds.size() && layout.lineIds[i] == line.id && layout.lineAirports[i] == line.airport;
    // The slot is a shortcut for an unchanged table; after a change the line is looked up by its
    // key. Only lineIds is checked for its size, so lineAirports and lineSlots must be just as
    // long.
    const LeadOnLineDisplay* found = same ? out.lineStates.Find(layout.lineSlots[i])
                                          : out.lineStates.Find(MakeCompositeKey(line.airport, line.id));
    // A line without a result takes the default display instead of keeping its last one.
    const LeadOnLineDisplay shown = found ? *found : LeadOnLineDisplay{};
    if (line.evalOn == shown.lit && line.evalCode == shown.cut) continue;
    line.evalOn = shown.lit;
    line.evalCode = shown.cut;
    visible = true;
  }
  return visible;
}

}  // namespace

bool HasLeadOnWork() {
  // Remembered sent lines or rows count as work even when the table is empty, so a later tick can
  // still deal with them.
  if (!leadOnMemory.lineLitSent.empty() || !leadOnMemory.leadOnRows.empty()) return true;
  std::lock_guard<std::mutex> lock(stateMutex);
  return !leadOnLines.empty() || !heldLeadOnKeys.empty();
}

void EvaluateLeadOns(const TrafficSnapshot& traffic, std::map<std::string, nlohmann::json>& stateDocuments,
                     std::vector<std::pair<std::string, std::string>>& litLineCommands) {
  // The engine works on this copy, so other threads can use the shared state while it runs.
  const LeadOnInputs in = CopyLeadOnInputs();
  LeadOnOutputs out = EvaluateLeadOnTick(in, traffic, leadOnMemory);

  for (auto& [airport, document] : out.stateDocuments) {
    nlohmann::json& merged = stateDocuments[airport];
    // A new entry starts as null and is made an object before names are added. Names already there
    // stay unless this tick gives the same one, which then wins.
    if (!merged.is_object()) merged = nlohmann::json::object();
    for (auto& [name, value] : document.items()) merged[name] = value;
  }
  for (auto& command : out.litLineCommands) litLineCommands.push_back(std::move(command));

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The counter is raised under the same lock as the changes it announces, and only when
    // something visible changed.
    if (PublishLeadOnOutputs(out, leadOnMemory.layout, in.nowNs)) ++changeCounter;
  }

  // Asks and pick windows belong to the host thread alone.
  for (const std::string& key : out.asksToRemove) RemoveLeadOnAsk(key);
  for (const auto& [airport, barId] : out.pickWindowsToClose) {
    const LeadOnPickWindow* window = FindPickWindow(airport, barId);
    // A window that is not pinned stays open even when the engine lists it for closing.
    if (window && window->pinned) ClosePickWindow(airport, barId);
  }
  for (const StopBar& bar : out.asksToAdd) AddLeadOnAsk(bar);

  for (const std::string& line : out.logLines) WriteLogLine(line);
  if (!out.leadLog.empty()) WriteTickLog(TickLog::kLead, UtcClockText() + "  lead-on\n" + out.leadLog + "\n");
}

void QueueLightStatePosts(const std::map<std::string, nlohmann::json>& stateDocuments,
                          const std::vector<std::pair<std::string, std::string>>& litLineCommands) {
  // With no commands and only empty documents there is nothing to queue, so the lock is not taken.
  if (litLineCommands.empty() &&
      std::none_of(stateDocuments.begin(), stateDocuments.end(), [](const auto& d) { return !d.second.empty(); })) {
    return;
  }
  // One lock covers the whole batch, with the documents queued before the lit-line commands.
  // QueueLightStatusPost is called with stateMutex held, so it must not lock it again.
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const auto& [airport, document] : stateDocuments)
    if (!document.empty()) QueueLightStatusPost(airport, document.dump());
  for (const auto& [airport, command] : litLineCommands) QueueLightStatusPost(airport, command);
}
