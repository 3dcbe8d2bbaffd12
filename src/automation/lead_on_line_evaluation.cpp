/*
 * Works out whether one lead-on line is lit in this tick, either by the bar's clearance or by
 * traffic the row judge still follows, and posts what changed. The chosen mask and the row's
 * remembered sets give the lit state and the cut, which is then compared with what was last sent.
 * State documents go out on a change or a requested resend, cut commands also after a time. While
 * the claim is unconfirmed the line is shown dark and nothing is posted.
 */
#include "automation/lead_on_pass.h"

#include <nlohmann/json.hpp>

#include "automation/alignment_offsets.h"

void LeadOnPass::EvaluateLine(const StopBar& bar, int index, int li, std::uint32_t mask, bool dropped,
                              bool claimUnconfirmed, bool mine, bool fresh, int& heldCount, BarLog& log) {
  const LeadOnLine& line = in_.lines[li];
  const std::uint32_t slot = LineSlot(li);
  const std::string& leadName = memory_.layout.leadNames[li];
  LeadOnRowMemory& row = memory_.leadOnRows[slot];
  std::vector<LatLon> scratch;
  const std::vector<LatLon>& polyline = OffsetPolyline(line, &bar, scratch);
  const std::uint64_t fingerprint = PolylineFingerprint(polyline);
  // The row's sets were gathered along the old geometry, so a moved polyline starts the row afresh
  // instead of carrying them over.
  if (fingerprint != row.fingerprint) {
    if (row.held) {
      out_.logLines.push_back("lead-on row RESET (line re-aligned under it) " + line.airport + "/" + line.id);
    }
    row = LeadOnRowMemory{};
    row.fingerprint = fingerprint;
  }

  // The index test must come before the shift, because shifting a 32-bit mask by 32 or more is
  // undefined.
  const bool litByClearance = !claimUnconfirmed && dropped && !IsLineOutOfService(li) && index < kMaskBits &&
                              ((mask >> index) & 1u) != 0;
  LeadOnResolverParams params;
  params.s1M = line.displayLights.empty() || line.displayS1 < 0 ? line.s1 : line.displayS1;
  params.s2M = line.displayLights.empty() || line.displayS2 < 0 ? line.s2 : line.displayS2;
  int displayedCut = 0;
  int sentCut = 0;
  if (!claimUnconfirmed) {
    // A held row is excluded here: it goes on to the judge even when the mask no longer names its
    // line.
    if (!litByClearance && dropped && !row.held) {
      // A line that leaves the choice while the bar is down goes dark at once.
      row.sets = LeadOnRowSets{};
      row.held = false;
      row.out = false;
    } else if (polyline.size() >= 2) {
      const bool arm = dropped && litByClearance;
      const bool wasHeld = row.held;
      RowVerdict verdict;
      // Samples are gathered only for a row being armed, already armed or held; otherwise the
      // judge gets an empty list and the search is saved.
      const std::vector<LeadOnTrafficSample> near =
          arm || row.sets.armed || row.held ? SamplesNear(polyline, line.corr, params)
                                            : std::vector<LeadOnTrafficSample>{};
      JudgeLeadOnRow(verdict, row.sets, row.held, polyline, near, line.corr, in_.now, arm, params);
      if (!wasHeld && row.held) {
        row.out = false;
        out_.logLines.push_back("lead-on row ARMED (bar back) " + line.airport + "/" + line.id);
      }
      if (verdict.out) {
        row.out = true;
        out_.logLines.push_back("lead-on row OUT " + line.airport + "/" + line.id + " - " + verdict.reason);
        // Nobody is followed on a line that went out.
        row.sets = LeadOnRowSets{};
      }
      if (row.held) {
        displayedCut = MeasureLineTraffic(row.sets, polyline, polyline, params);
        // The display counts its cut along the polyline and the service along line.lights; without
        // display lights one number serves both.
        sentCut = line.displayLights.empty() ? displayedCut
                                             : MeasureLineTraffic(row.sets, polyline, line.lights, params);
      }
    }
  }
  const bool held = !claimUnconfirmed && row.held;
  if (held) ++heldCount;
  const bool lit = litByClearance || held;
  bool& sent = memory_.lineLitSent[slot];
  // A dark line is switched on only while the airport's light status is
  // fresh; a lit one stays lit.
  const bool final = lit && (fresh || sent);
  out_.lineStates[slot] = LeadOnLineDisplay{final, displayedCut};
  if (lit) log.busy = true;

  // lineLitSent is left alone, so the comparison resumes from the last posted state once the claim
  // is confirmed. Dropping the cut's time makes a line that is lit then send its cut at once.
  if (claimUnconfirmed) {
    memory_.cutSentAt.Erase(slot);
  } else {
    const bool resend = !memory_.pendingResends.empty() && memory_.pendingResends.Erase(slot);
    const bool newlyLit = final && !sent;
    // A resend posts the state even when it is unchanged, and erasing the cut's time makes a lit
    // line's cut follow in the same pass.
    if (resend || final != sent) {
      sent = final;
      out_.stateDocuments[line.airport][leadName] = final;
      memory_.cutSentAt.Erase(slot);
    }
    if (final) {
      const int lastCut = memory_.lastCutSent[slot];
      const double* at = memory_.cutSentAt.Find(slot);
      // A growing cut is sent at once, a cut smaller by one is ignored to avoid flicker: after 3,
      // a 4 or a 1 is sent, a 2 is not until 30 s have passed.
      if (newlyLit || sentCut > lastCut || sentCut < lastCut - 1 || !at || in_.now - *at > kCutResendSec) {
        const nlohmann::json command = {{"id", leadName}, {"on", true}, {"cut", sentCut}};
        out_.litLineCommands.emplace_back(line.airport, command.dump());
        memory_.lastCutSent[slot] = sentCut;
        memory_.cutSentAt[slot] = in_.now;
      }
    } else {
      memory_.lastCutSent[slot] = 0;
      memory_.cutSentAt.Erase(slot);
    }
  }

  if (in_.leadLog && (lit || dropped)) LogLine(log, bar, index, line, polyline, params, row, litByClearance, held,
                                               dropped, mine, claimUnconfirmed, displayedCut, sentCut);
}
