/*
 * Runs the evaluation for one tick: shared tables first, then the bars, then the clean-up that
 * relies on what the bars marked as seen.
 */
#include "automation/lead_on_pass.h"

LeadOnOutputs EvaluateLeadOnTick(const LeadOnInputs& in, const TrafficSnapshot& traffic, LeadOnMemory& memory) {
  return LeadOnPass(in, traffic, memory).Run();
}

LeadOnOutputs LeadOnPass::Run() {
  // Counted first, because position samples are stamped with this number to tell present aircraft
  // from gone ones.
  ++memory_.passes;
  InstallLayout();
  const LeadOnLayout& layout = memory_.layout;
  // Keys are looked up in the new layout; one that is not on the map is dropped.
  for (const std::string& key : in_.resendKeys) {
    const std::uint32_t slot = layout.lineKeys->Find(key);
    if (slot != SlotKeys::npos) memory_.pendingResends[slot] = true;
  }
  out_.lineStates.Reset(layout.lineKeys);
  out_.statusTexts.Reset(layout.barKeys);
  out_.subjects.Reset(layout.barKeys);
  out_.barsEvaluated.Reset(layout.barKeys);
  lineSeen_.assign(layout.lineKeys->keys.size(), 0);
  lineOut_.assign(in_.lines.size(), 0);
  RefreshPositionSamples();
  ChooseSubjectOwners();
  BuildSamples();
  for (std::size_t b = 0; b < in_.bars.size(); ++b) {
    const StopBar& bar = in_.bars[b];
    if (bar.noentry || LinesOf(b).empty()) continue;
    EvaluateBar(b);
  }
  ForgetWhatIsGone();
  if (in_.leadLog) out_.leadLog = std::move(tickLog_);
  return std::move(out_);
}
