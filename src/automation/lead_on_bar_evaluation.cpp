/*
 * Takes one stop bar per call and decides what its lead-on lines show this tick. EvaluateBar first
 * settles mini windows and the claim, handing over to LeaveBar when the bar is to be given up;
 * otherwise it gets a line mask and a subject from the resolver or the controller's pick. HoldPick
 * may replace both with what is held from earlier ticks, and the result goes line by line to
 * EvaluateLine. Ticks are joined through memory_, while requested changes collect in out_.
 */
#include "automation/lead_on_pass.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "automation/alignment_offsets.h"
#include "automation/lead_on_sensor.h"
#include "state/claims.h"
#include "state/geometry.h"
#include "state/keys.h"

namespace {

// Turns a length in seconds into a steady-clock expiry; anything below 1 gives the largest int64,
// which stands for never. The cast comes before the multiplication because 5 * 1'000'000'000 would
// overflow a 32-bit int.
std::int64_t MiniWindowExpiry(std::int64_t nowNs, int seconds) {
  if (seconds < 1) return std::numeric_limits<std::int64_t>::max();
  return nowNs + static_cast<std::int64_t>(seconds) * 1'000'000'000;
}

// "line 1 - picked by X", "lines 1, 3 - picked by X".
std::string PickedReason(std::uint32_t mask, const std::string& callsign) {
  std::string list;
  for (int i = 0; i < kMaskBits; ++i) {
    if (!((mask >> i) & 1u)) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(i + 1);
  }
  return std::string("line") + (list.find(',') != std::string::npos ? "s " : " ") + list + " - picked by " + callsign;
}

}  // namespace

void LeadOnPass::EvaluateBar(std::size_t b) {
  const StopBar& bar = Bars()[b];
  const std::string& key = BarKey(b);
  const std::uint32_t slot = BarSlot(b);
  const std::vector<int>& lines = LinesOf(b);
  out_.barsEvaluated[slot] = true;
  for (int li : lines) lineSeen_[LineSlot(li)] = 1;
  const bool fresh = Fresh(bar.airport);
  const bool dropped = !On(b);
  const bool mine = IsBarRunwayMine(bar, in_.barClaims);

  // The controller's own drop of the bar opens its mini window.
  bool justCleared = false;
  bool* last = memory_.lastBarOnState.Find(slot);
  const bool wasOn = last && *last;
  // The insert stands last so that a clear is marked as consumed only when the other conditions
  // hold, and its result keeps one clear from counting twice in a tick.
  if (wasOn && dropped && mine && in_.recentClears.count(key) && out_.clearsConsumed.insert(key).second) {
    justCleared = true;
    if (in_.settings.leadShow != 0)
      out_.miniWindows.push_back({key, false, MiniWindowExpiry(in_.nowNs, in_.settings.leadMiniSec), false});
  }
  // What the evaluation opened for a dropped bar closes when it is lit
  // again; nothing of it opens while the bar stays lit, so once is enough.
  if (!dropped && !wasOn) {
    out_.miniWindows.push_back({key, true, 0, false});
    out_.asksToRemove.push_back(key);
    out_.pickWindowsToClose.emplace_back(bar.airport, bar.id);
  }
  memory_.lastBarOnState[slot] = On(b);

  const bool lvp = LvpOn(bar.airport);
  const auto sync = in_.claimSyncTimes.find(bar.airport);
  const bool present = sync != in_.claimSyncTimes.end();
  // Runs before the eligibility test, so claim updates are counted even while the controller is
  // not eligible. An airport without a claim sync passes present as false and adds nothing to the
  // count.
  const bool settled = DetectRepeatedChanges(memory_.claimChangeCounters[slot], mine, present,
                                             present ? sync->second : -1.0, in_.now, kClaimUpdatesToLetGo,
                                             kClaimUpdatesSpanSec);
  // A claim that is missing but not yet settled does not give the bar up: evaluation goes on with
  // claimUnconfirmed set, mask 0 and no resolving.
  if (!in_.controllerEligible || (!mine && settled)) {
    LeaveBar(b, lines);
    return;
  }

  BarLog log;
  if (in_.leadLog) {
    log.signature = std::string(mine ? "m" : "n") + "-" + (lvp ? "L" : "-") + std::to_string(bar.lvp) + "|";
  }

  // Which lines the clearance lights.
  const bool claimUnconfirmed = !mine;
  std::uint32_t mask = 0;
  std::string subject;
  std::string reason;
  bool needsPick = false;
  bool picked = false;
  bool resolvedLine = false;
  const auto pick = in_.picks.find(key);
  if (claimUnconfirmed) {
    reason = kUnconfirmedText;
  } else if (!dropped) {
    // A pick lasts for one dropping of the bar.
    if (pick != in_.picks.end()) out_.picksToErase.push_back(key);
  } else {
    std::optional<int> pickValue;
    // Three cases must stay apart: no pick leaves the value empty, a pick of 0 (all off) becomes
    // -1, and a non-zero mask becomes kEveryPickedLine, with the mask itself read later from the
    // pick.
    if (pick != in_.picks.end()) pickValue = pick->second != 0 ? kEveryPickedLine : -1;
    const LeadOnStatus status =
        DescribeBarLeadOnStatus(pickValue, static_cast<int>(lines.size()), bar.lvp, lvp);
    const bool everyLineOut =
        !lines.empty() && std::all_of(lines.begin(), lines.end(), [this](int li) { return IsLineOutOfService(li); });
    if (status.automaticAllowed && everyLineOut) {
      // No line can be lit, so there is none to pick either.
      reason = "every lead-on line at this bar is out of service";
    } else if (status.automaticAllowed) {
      if (!in_.settings.leadAuto) {
        reason = "automatic resolution is off - pick a line from the bar menu";
        needsPick = true;
      } else if (!bar.link.empty()) {
        reason = "linked gate - its lines light by hand, pick a line from the bar menu";
        needsPick = true;
      } else {
        LeadOnLineHit hit = Resolve(b);
        if (hit.index >= 0 && !hit.subject.empty()) {
          const auto owner = memory_.subjectOwners.find(hit.subject);
          if (owner != memory_.subjectOwners.end() && owner->second != key) {
            hit = LeadOnLineHit{-1, "", "the aircraft coming this way reaches a nearer bar first", false};
          }
        }
        resolvedLine = hit.index >= 0;
        // Index 2 gives mask 4. An index at or beyond kMaskBits has no bit and leaves the mask at
        // 0, yet resolvedLine stays true and so no question is asked.
        if (hit.index >= 0 && hit.index < kMaskBits) mask = 1u << hit.index;
        subject = hit.subject;
        reason = hit.reason;
        needsPick = hit.index < 0;
        if (in_.leadLog) LogResolution(log, bar, b, hit, mine, lvp);
      }
    } else {
      picked = true;
      if (status.index == kEveryPickedLine) {
        mask = pick->second;
        reason = PickedReason(mask, in_.connectedCallsign);
        BarInfo& info = FetchBarInfoOnce(b);
        const int chosen = ClassifyBarTraffic(info.targets, info.summary, in_.tuning);
        if (chosen >= 0) subject = info.targets[chosen].callsign;
      } else {
        reason = status.text;
      }
    }
  }

  // The controller's own drop found no line by itself: ask which.
  if (needsPick && justCleared && !picked && mask == 0 && !resolvedLine) {
    const int seconds = in_.settings.leadMiniSec;
    if (in_.settings.leadShow != 0) {
      // This entry follows the unpinned one pushed above for the same key, and the changes are
      // applied in order, so the pinned one comes last. A configured length of 1 or more is raised
      // to at least kAskWindowLeastSec, while 0 or less never expires.
      out_.miniWindows.push_back(
          {key, false, seconds <= 0 ? std::numeric_limits<std::int64_t>::max()
                                    : MiniWindowExpiry(in_.nowNs, std::max(seconds, kAskWindowLeastSec)),
           true});
      if (in_.settings.leadShow == 1) out_.asksToAdd.push_back(bar);
    } else {
      out_.asksToAdd.push_back(bar);
    }
  }

  // mask and subject go in by reference; when a choice is held they come back as the held ones,
  // and the steps below work with those instead of this tick's fresh answer.
  HoldPick(bar, b, key, lines, dropped, claimUnconfirmed, picked, mask, subject, log);

  // Every line off, by the controller's pick.
  if (pick != in_.picks.end() && pick->second == 0) {
    // Has to come after HoldPick, which may create the entry erased here, and before the line
    // loop, so that EvaluateLine starts without the row memory of these lines.
    memory_.heldPicks.Erase(slot);
    for (int li : lines) {
      const LeadOnRowMemory* row = memory_.leadOnRows.Find(LineSlot(li));
      if (!row) continue;
      if (row->held) out_.logLines.push_back("lead-on row KILLED (all off) @ " + KeyForDisplay(LineKey(li)));
      memory_.leadOnRows.Erase(LineSlot(li));
    }
  }

  int heldCount = 0;
  if (resolvedLine) log.busy = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EvaluateLine(bar, static_cast<int>(i), lines[i], mask, dropped, claimUnconfirmed, mine, fresh, heldCount,
                 log);
  }

  // A lit bar with fresh data and no held line writes no text and leaves the remembered one alone,
  // so the same reason at the next drop is not logged again.
  if (!fresh || dropped || heldCount > 0) {
    const std::string text = !fresh  ? std::string(kStaleStatusText)
                             : !dropped ? std::to_string(heldCount) + " line(s) held lit by crossing traffic"
                                        : reason;
    out_.statusTexts[slot] = text;
    // The controller's log hears why a bar of theirs lights nothing, once
    // per change.
    std::string& logged = memory_.statusTexts[slot];
    if (mine && logged != text) out_.logLines.push_back("lead-on " + bar.airport + "/" + bar.id + ": " + text);
    logged = text;
  }
  out_.subjects[slot] = subject.empty() ? std::nullopt : std::optional<std::string>(subject);

  if (in_.leadLog) ThrottleBarLog(key, log);
}

// Gives the bar up: forgets its hold and the row memory of its lines, shows them dark and
// withdraws what was posted as lit. The remembered status text and on state stay as they are.
void LeadOnPass::LeaveBar(std::size_t b, const std::vector<int>& lines) {
  const std::string& key = BarKey(b);
  if (On(b) && in_.picks.count(key)) out_.picksToErase.push_back(key);
  out_.asksToRemove.push_back(key);
  memory_.heldPicks.Erase(BarSlot(b));
  for (int li : lines) {
    const LeadOnLine& line = Lines()[li];
    const std::uint32_t slot = LineSlot(li);
    memory_.leadOnRows.Erase(slot);
    memory_.lastCutSent.Erase(slot);
    memory_.cutSentAt.Erase(slot);
    out_.lineStates[slot] = LeadOnLineDisplay{};
    // Off is posted only where lit was the last state sent, and the flag is then cleared, so
    // repeated calls on later ticks post nothing more.
    bool* sent = memory_.lineLitSent.Find(slot);
    if (sent && *sent) {
      out_.stateDocuments[line.airport][memory_.layout.leadNames[li]] = false;
      *sent = false;
    }
  }
  out_.subjects[BarSlot(b)] = std::nullopt;
  if (in_.leadLog) ThrottleBarLog(key, BarLog{});
}

// Gathers the two facts UpdateLeadOnPick needs, whether a held line is being driven on and whether
// the held aircraft is still near, then writes the held choice back to the caller. A bar that is
// lit again or an unconfirmed claim ends the hold at once.
void LeadOnPass::HoldPick(const StopBar& bar, std::size_t b, const std::string& key, const std::vector<int>& lines,
                          bool dropped, bool claimUnconfirmed, bool picked, std::uint32_t& mask, std::string& subject,
                          BarLog& log) {
  if (!dropped || claimUnconfirmed) {
    memory_.heldPicks.Erase(BarSlot(b));
    return;
  }
  LeadOnPickEntry& entry = memory_.heldPicks[BarSlot(b)];
  const LeadOnResolverParams defaults;
  bool occupied = false;
  // entry.lines is the choice held before this tick, so occupancy is judged on the lines already
  // given out, not on those newly resolved.
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(kMaskBits); ++i) {
    if (!((entry.lines >> i) & 1u)) continue;
    const LeadOnLine& line = Lines()[lines[i]];
    std::vector<LatLon> scratch;
    const std::vector<LatLon>& polyline = OffsetPolyline(line, &bar, scratch);
    if (FindSlowTrafficOnLine(polyline, SamplesNear(polyline, line.corr, defaults), line.corr, defaults)) {
      occupied = true;
      break;
    }
  }
  bool subjectPresent = false;
  if (!entry.subject.empty()) {
    if (const int target = FirstTargetOf(entry.subject); target >= 0) {
      const LatLon& at = traffic_.targets[target].position;
      const LatLon& centre = FetchBarInfoOnce(b).summary.centre;
      subjectPresent = FlatDistanceMetres(centre.lat, centre.lon, at.lat, at.lon) <= in_.tuning.reachM &&
                       SideAngleDegrees(centre, bar.face, at) <= in_.tuning.sideDeg;
    }
  }
  const bool changed = UpdateLeadOnPick(entry, mask, subject, picked, occupied, subjectPresent, in_.now,
                                        kPickConfirmSec, kPickReleaseSec);
  if (changed && entry.held) {
    out_.logLines.push_back("lead-on pick @ " + KeyForDisplay(key) + " -> " +
                            (entry.subject.empty() ? std::string("(picked)") : entry.subject));
  }
  // While another choice waits for confirmation the entry keeps the old lines, so the caller goes
  // on with these and the fresh answer is set aside for this tick.
  if (entry.held) {
    mask = entry.lines;
    subject = entry.subject;
  }
  if (in_.leadLog && (entry.held || mask != 0)) {
    log.text += "    hold: mask=" + std::to_string(entry.lines) + " cs=" +
                (entry.subject.empty() ? std::string("-") : entry.subject) + " taken=" + (entry.latched ? "1" : "0");
    if (entry.candidateLines != 0) {
      log.text += "  waiting on mask=" + std::to_string(entry.candidateLines) + " cs=" + entry.candidateSubject +
                  " for " + FormatOneDecimal(in_.now - entry.candidateSince) + "s";
    }
    log.text += std::string("  driving=") + (occupied ? "1" : "0") + " subjNear=" + (subjectPresent ? "1" : "0") +
                "\n";
    // The waiting seconds appear in the text but not in the signature; otherwise the running count
    // would look like a change on each tick.
    log.signature += std::to_string(entry.lines) + "," + entry.subject + "," + (entry.latched ? "1" : "0") + "," +
                     std::to_string(entry.candidateLines) + "," + entry.candidateSubject + "," +
                     (occupied ? "1" : "0") + (subjectPresent ? "1" : "0") + "|";
  }
}
