// One run of the lead-on evaluation over every bar (EvaluateLeadOnTick and
// the run's steps in lead_on_pass.cpp), split by concept over its sources:
// the tick's tables and the bars' views of the traffic
// (lead_on_pass_tables.cpp), one bar's decision
// (lead_on_bar_evaluation.cpp), one line's state and what it posts
// (lead_on_line_evaluation.cpp), and LEAD.log (lead_on_bar_log.cpp). Only
// the evaluation's sources include this header. Pure over its arguments.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/lead_on_evaluation.h"
#include "automation/traffic_index.h"

inline constexpr double kSampleRefreshSec = 9.0;   // a position sample is renewed this old
inline constexpr double kSampleForgetSec = 30.0;   // kept this long once its aircraft is gone
inline constexpr double kOldSampleSec = 3.0;       // a sample this old gives a closing speed
inline constexpr double kOwnerBonusM = 15.0;       // the bar that held an aircraft keeps it on near ties
inline constexpr double kNoDistance = 1e18;
inline constexpr int kClaimUpdatesToLetGo = 4;
inline constexpr double kClaimUpdatesSpanSec = 10.0;
inline constexpr double kPickConfirmSec = 5.0;
inline constexpr double kPickReleaseSec = 10.0;
inline constexpr int kAskWindowLeastSec = 15;
inline constexpr double kCutResendSec = 30.0;
inline constexpr double kBusyLogQuietSec = 10.0;
inline constexpr double kIdleLogQuietSec = 120.0;
inline constexpr int kMaskBits = 32;

// The service's name of a line's light: "LEAD-" + id.
inline std::string LeadName(const std::string& id) { return "LEAD-" + id; }

// One bar's diagnostic text and the signature that throttles it.
struct BarLog {
  std::string text;
  std::string signature;
  bool busy = false;
  bool headed = false;
};

// What a bar's evaluation needs of the tick, computed on first use.
struct BarInfo {
  bool fetched = false;
  BarSummary summary;
  std::vector<BarTarget> targets;
  std::vector<LeadOnChoice> choices;
  bool resolved = false;
  LeadOnLineHit hit;
};

// One evaluation of every bar: made for one tick, run once.
class LeadOnPass {
 public:
  LeadOnPass(const LeadOnInputs& in, const TrafficSnapshot& traffic, LeadOnMemory& memory)
      : in_(in), traffic_(traffic), memory_(memory), index_(traffic.targets), info_(in.bars.size()) {}

  // Evaluates every bar with lines that is not a no-entry bar, in table
  // order, then forgets what is gone; answers what the tick must change.
  LeadOnOutputs Run();

 private:
  // ------------------------------------------------------------ the tick's tables (lead_on_pass_tables.cpp)

  // Makes the memory's layout anew when the map's bars or lines moved, and
  // moves the memory to its slots; a line whose key left the map and was
  // posted lit is posted dark at the end of the tick.
  void InstallLayout();

  // The bar's lines: indices into in_.lines, in map order.
  const std::vector<int>& LinesOf(std::size_t b) const { return memory_.layout.barLines[b]; }
  std::uint32_t BarSlot(std::size_t b) const { return memory_.layout.barSlots[b]; }
  std::uint32_t LineSlot(int li) const { return memory_.layout.lineSlots[li]; }
  const std::string& BarKey(std::size_t b) const { return memory_.layout.barKeys->keys[BarSlot(b)]; }
  const std::string& LineKey(int li) const { return memory_.layout.lineKeys->keys[LineSlot(li)]; }

  // What every bar's view of an aircraft shares.
  struct TargetBase {
    std::string departureRunway;
    bool hasFlightPlan = false;
    bool hasOldSample = false;
    LatLon oldPosition;
    double oldSampleAgeSec = 0.0;
  };

  // Renews the position samples 9 s old or older and makes one TargetBase
  // per target of the snapshot, in its order; forgets the samples of
  // aircraft gone for more than 30 s.
  void RefreshPositionSamples();

  // The first target of the snapshot under `callsign`; -1 when none.
  int FirstTargetOf(const std::string& callsign) const;

  // One row-judge sample per target of the snapshot, in its order.
  void BuildSamples();

  // The samples that can count for a row judged on `polyline`.
  std::vector<LeadOnTrafficSample> SamplesNear(const std::vector<LatLon>& polyline, double corr,
                                               const LeadOnResolverParams& params) const;

  // The airport's light status is fresh / its LVP is on / its runway ends
  // active for departure: each worked out once per airport and tick.
  bool Fresh(const std::string& airport);
  bool LvpOn(const std::string& airport);
  const std::set<std::string>& DepartureRunways(const std::string& airport);

  // Line `li`'s own flag or the service's INOP list puts it out of service.
  bool IsLineOutOfService(int li);

  // The bar's summary, its lines as choices and the aircraft it sees (those
  // within reach; every one while LEAD.log is on or without pruning), made
  // at most once per tick.
  BarInfo& FetchBarInfoOnce(std::size_t b);

  // The line resolved for the bar, resolved at most once per tick.
  const LeadOnLineHit& Resolve(std::size_t b);

  // Two dropped bars may resolve a line for the same aircraft: the nearer
  // one keeps it, and the one that held it last tick wins near ties.
  void ChooseSubjectOwners();

  // Forgets the lines and bars not evaluated this tick; a line that was
  // posted lit and is gone is posted dark once.
  void ForgetWhatIsGone();

  // ------------------------------------------------------------ one bar (lead_on_bar_evaluation.cpp)

  // The bar's windows, claim, resolved or picked lines, held pick, every
  // line's state, status text and subject.
  void EvaluateBar(std::size_t b);

  // The bar is no longer this controller's (or the controller no longer
  // controls): its lit lines go out and everything of it is forgotten.
  void LeaveBar(const StopBar& bar, std::size_t b, const std::vector<int>& lines);

  // The choice of lines held for the aircraft that took them: may replace
  // `mask` and `subject` with the held ones.
  void HoldPick(const StopBar& bar, std::size_t b, const std::string& key, const std::vector<int>& lines,
                bool dropped, bool claimUnconfirmed, bool picked, std::uint32_t& mask, std::string& subject,
                BarLog& log);

  // ------------------------------------------------------------ one line (lead_on_line_evaluation.cpp)

  // Line `index` of the bar (`li` in in_.lines) under `mask`: its row
  // judged, its displayed state recorded, its state and cut posted when
  // they changed (or the worker held them back); counts it in `heldCount`
  // when held by sensors.
  void EvaluateLine(const StopBar& bar, int index, int li, std::uint32_t mask, bool dropped, bool claimUnconfirmed,
                    bool mine, bool fresh, int& heldCount, BarLog& log);

  // ------------------------------------------------------------ LEAD.log (lead_on_bar_log.cpp)

  // The bar's resolution and the sensor's label of every aircraft it sees.
  void LogResolution(BarLog& log, const StopBar& bar, std::size_t b, const LeadOnLineHit& hit, bool mine, bool lvp);

  // One line's state, and while held by sensors, the aircraft it follows.
  void LogLine(BarLog& log, const StopBar& bar, int index, const LeadOnLine& line,
               const std::vector<LatLon>& polyline, const LeadOnResolverParams& params, const LeadOnRowMemory& row,
               bool litByClearance, bool held, bool dropped, bool mine, bool claimUnconfirmed, int displayedCut,
               int sentCut);

  // A bar whose decision did not change is written again only after a quiet
  // time: 10 s while something of it is lit or resolved, else 120 s.
  void ThrottleBarLog(const std::string& key, const BarLog& log);

  const LeadOnInputs& in_;
  const TrafficSnapshot& traffic_;
  LeadOnMemory& memory_;
  TrafficIndex index_;
  std::vector<BarInfo> info_;
  std::vector<TargetBase> bases_;
  std::vector<LeadOnTrafficSample> samples_;
  std::unordered_map<std::string, bool> lvpMemo_;
  std::unordered_map<std::string, bool> freshMemo_;
  std::unordered_map<std::string, std::set<std::string>> departureMemo_;
  std::vector<char> lineSeen_;         // per line slot: evaluated this tick
  std::vector<char> lineOut_;          // per line of in_.lines: 1 in service, 2 out of service, 0 not known yet
  std::vector<std::string> departed_;  // keys of lines that left the map while posted lit
  std::string tickLog_;
  LeadOnOutputs out_;
};
