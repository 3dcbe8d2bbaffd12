#include "sim/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>

#include "platform/sys/clock.h"
#include "sim/call_guard.h"
#include "sim/earth.h"
#include "sim/overloaded.h"
#include "sim/plugin_folder.h"

using nlohmann::json;

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// How often a "waitFor" step looks at its file.
constexpr double kWaitPollSeconds = 0.05;

// The lines of `file` that `regex` matches (searched anywhere in the line).
// A file not there yet has no lines.
int CountMatchingLines(const std::string& file, const std::regex& regex) {
  std::ifstream in(file, std::ios::binary);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, regex)) ++count;
  }
  return count;
}

// Where the host says a tag was clicked when no screen drew the aircraft's
// tag: a fixed rectangle stands for it.
constexpr RECT kTagArea{100, 100, 180, 116};


}  // namespace

Player::Player(const Scenario& scenario, SimHost& host, Recorder& recorder,
               RevaDiridPlugIn::CPlugIn* plugIn, const std::string& outDir)
    : scenario_(scenario),
      host_(host),
      recorder_(recorder),
      plugIn_(plugIn),
      expectations_(recorder),
      screens_(host.screens(), host, recorder, plugIn, outDir),
      pluginFolder_(outDir + "/plugin") {}

void Player::Play() {
  // A click waiting for its object is tried again at this time (the next
  // refresh's, which runs first), else at its deadline. Once it plays, the
  // steps after it keep their distance to it.
  double retryAt = kNever;
  // The k-th event of a period, or never once it lies past the end (while a
  // wait holds the script, the end is not known yet).
  auto nth = [&](long long k, double period) {
    const double at = static_cast<double>(k) * period;
    return waiting_ || retryAt != kNever || at <= End() + kTimeSlack ? at : kNever;
  };

  for (const ScreenSpec& spec : scenario_.screens) {
    const std::string why = screens_.Open(spec);
    if (!why.empty()) {
      ++failures_;
      std::fprintf(stderr, "revadirid-sim: screen \"%s\" could not be opened: %s\n", spec.name.c_str(), why.c_str());
    }
  }
  screens_.ServeRefreshRequests();

  long long tick = 1;
  long long refresh = 1;
  std::size_t next = 0;
  for (;;) {
    const double timerAt = nth(tick, scenario_.timerPeriod);
    const double refreshAt = nth(refresh, scenario_.refreshPeriod);
    double stepAt = kNever;
    if (waiting_) {
      stepAt = std::min(waiting_->until, recorder_.Now() + kWaitPollSeconds);
    } else if (next < scenario_.script.size()) {
      stepAt = retryAt != kNever ? retryAt : Due(scenario_.script[next]);
    }
    const double at = std::min({timerAt, refreshAt, stepAt});
    if (at == kNever) break;

    WaitUntil(at);
    host_.AdvanceTo(at);
    if (timerAt <= at + kTimeSlack) {
      RunTimer();
      ++tick;
    } else if (refreshAt <= at + kTimeSlack) {
      screens_.RefreshAll("period");
      ++refresh;
    } else if (waiting_) {
      PollWait();
    } else {
      const ScriptStep& step = scenario_.script[next];
      const double deadline = Due(step) + WaitingSeconds(step);
      if (at + kTimeSlack < deadline && StepWaits(step)) {
        retryAt = std::min(static_cast<double>(refresh) * scenario_.refreshPeriod, deadline);
      } else {
        if (retryAt != kNever) held_ += std::max(0.0, at - Due(step));
        retryAt = kNever;
        RunStep(scenario_.script[next++]);
      }
    }
    // The period's refresh due at this moment serves the requests as well.
    if (nth(refresh, scenario_.refreshPeriod) > at + kTimeSlack) screens_.ServeRefreshRequests();
    expectations_.Check(recorder_.Now());
  }
  WaitUntil(End());
}

double Player::End() const {
  if (!endedAt_) return scenario_.duration + held_;
  return std::max(*endedAt_, expectations_.LastDeadline().value_or(*endedAt_));
}

void Player::StartWait(const ScriptStep& step, const WaitForStep& wait) {
  // Measured from when the step was due, so the steps after it keep their
  // distance to it even when this one ran late.
  waiting_ = Wait{&step, &wait, Due(step), Due(step) + (aWaitFailed_ ? 0.0 : wait.within)};
  PollWait();
}

void Player::PollWait() {
  const Wait wait = *waiting_;
  const double now = recorder_.Now();
  const bool found = CountMatchingLines(pluginFolder_ + "/" + wait.wait->file, wait.wait->regex) >= wait.wait->count;
  if (!found && now < wait.until) return;
  waiting_.reset();
  // The steps after it keep their distance to it from the moment it ended.
  const double waited = (found ? now : wait.until) - wait.started;
  held_ += waited;
  recorder_.Event("waitFor", {{"step", wait.step->where}, {"ok", found}, {"waited", waited}});
  if (!found) {
    aWaitFailed_ = true;
    Fail(*wait.step, (wait.wait->count == 1 ? "no line" : std::to_string(wait.wait->count) + " lines not all") +
                         " matching \"" + wait.wait->pattern + "\" in " + wait.wait->file + " within " +
                         json(wait.wait->within).dump() + " s");
  }
}

double Player::WaitingSeconds(const ScriptStep& step) {
  const ScreenStep* screen = std::get_if<ScreenStep>(&step.action);
  const ClickStep* click = screen ? std::get_if<ClickStep>(&screen->action) : nullptr;
  return click ? click->within : 0.0;
}

bool Player::StepWaits(const ScriptStep& step) {
  const ScreenStep* screen = std::get_if<ScreenStep>(&step.action);
  return screen && screens_.ClickWaits(screen->action);
}

void Player::EndScreens() { screens_.Finish(); }

void Player::Finish() { expectations_.Finish(); }

void Player::WaitUntil(double at) {
  for (;;) {
    const double now = recorder_.Now();
    expectations_.Check(now);
    if (now >= at) return;
    double wake = at;
    if (auto deadline = expectations_.NextDeadline()) wake = std::min(wake, *deadline + 0.001);
    if (wake > now) std::this_thread::sleep_for(std::chrono::duration<double>(wake - now));
  }
}

void Player::RunTimer() {
  host_.RecordReportAges();
  CallPlugIn(recorder_, "OnHostTimer", [&] { plugIn_->OnHostTimer(); });
}

void Player::Fail(const ScriptStep& step, const std::string& why) {
  ++failures_;
  std::fprintf(stderr, "revadirid-sim: %s (at %.3f s) failed: %s\n", step.where.c_str(), step.at,
               why.c_str());
  recorder_.Event("stepFailed", {{"step", step.where}, {"reason", why}});
}

void Player::RunStep(const ScriptStep& step) {
  json record = step.source;
  record["step"] = step.where;
  recorder_.Event("step", record);

  std::visit(
      Overloaded{
          [&](const ChatStep& chat) {
            bool taken = false;
            CallPlugIn(recorder_, "OnChatCommand", [&] { taken = plugIn_->OnChatCommand(chat.line.c_str()); });
            recorder_.Event("chatCommand", {{"line", chat.line}, {"taken", taken}});
          },
          [&](const TagFunctionStep& tag) {
            if (!tag.screen.empty() && !host_.screens().Find(tag.screen)) {
              Fail(step, "no screen \"" + tag.screen + "\" is open (open: " + host_.screens().Names() + ")");
              return;
            }
            // The host selects the aircraft whose tag was clicked first.
            if (!host_.SelectAircraft(tag.callsign)) {
              Fail(step, "no aircraft \"" + tag.callsign + "\" on the scope at this time");
              return;
            }
            // A click on the tag as the screen drew it (the button press
            // first, as on the host), else a fixed rectangle and no press.
            const RECT area = screens_.PressTag(tag.callsign, tag.screen).value_or(kTagArea);
            CallPlugIn(recorder_, "OnTagFunction", [&] {
              plugIn_->OnTagFunction(tag.function, tag.item.c_str(), CentreOf(area), area);
            });
          },
          // Clearances and ground states are part of the traffic's timeline
          // from the step's time on; the host already shows them.
          [&](const ClearStep&) {},
          [&](const GroundStateStep&) {},
          [&](const OnScopeStep& scope) { host_.HoldOffScope(scope.callsign, !scope.on); },
          [&](const FlightPlanStep& change) {
            const RevaDiridPlugIn::CFlightPlan plan = host_.FlightPlanOf(change.callsign);
            if (!plan.IsValid()) return;
            CallPlugIn(recorder_, "OnFlightPlanFlightPlanDataUpdate",
                       [&] { plugIn_->OnFlightPlanFlightPlanDataUpdate(plan); });
          },
          [&](const ConnectionTypeStep& connection) { host_.SetConnectionType(connection.type); },
          [&](const ControllerStep& controller) { host_.ChangeController(controller.patch); },
          [&](const ActiveStep& active) {
            host_.ChangeActiveRunways(active.setup, step.where);
            CallPlugIn(recorder_, "OnRunwaySetupChanged", [&] { plugIn_->OnRunwaySetupChanged(); });
          },
          [&](const ExpectStep& expect) { expectations_.Open(expect, Due(step), step.where); },
          [&](const AdvanceClockStep& advance) {
            AdvanceClockForTest(static_cast<std::int64_t>(std::llround(advance.seconds * 1e9)));
            recorder_.Event("clockAdvance", {{"seconds", advance.seconds},
                                             {"offsetSeconds", static_cast<double>(ClockOffsetForTest()) / 1e9}});
          },
          [&](const PopupEditStep& edit) { RunPopupEdit(step, edit); },
          [&](const PopupSelectStep& select) { RunPopupSelect(step, select); },
          [&](const PluginFilesStep& files) {
            json names = json::array();
            for (const SeedFile& file : files.files) {
              const std::string why = ReplacePlugInFile(pluginFolder_, file);
              if (!why.empty()) Fail(step, why);
              names.push_back(file.name);
            }
            recorder_.Event("pluginFiles", {{"files", names}});
          },
          [&](const ScreenStep& screen) {
            const std::string why = screens_.Play(screen.action);
            if (!why.empty()) Fail(step, why);
          },
          [&](const WaitForStep& wait) { StartWait(step, wait); },
          [&](const EndStep&) { endedAt_ = Due(step); },
      },
      step.action);
}

void Player::RunPopupEdit(const ScriptStep& step, const PopupEditStep& edit) {
  if (host_.popup().kind != OpenPopup::Kind::kEdit) {
    Fail(step, "no popup edit box is open");
    return;
  }
  const OpenPopup popup = host_.TakePopup();
  CallPlugIn(recorder_, "OnTagFunction", [&] {
    plugIn_->OnTagFunction(popup.functionId, edit.text.c_str(), CentreOf(popup.area), popup.area);
  });
}

void Player::RunPopupSelect(const ScriptStep& step, const PopupSelectStep& select) {
  if (host_.popup().kind != OpenPopup::Kind::kList) {
    Fail(step, "no popup list is open");
    return;
  }
  const PopupItem* chosen = nullptr;
  std::string offered;
  for (const PopupItem& item : host_.popup().items) {
    if (!chosen && item.text1 == select.item) chosen = &item;
    offered += (offered.empty() ? "\"" : ", \"") + item.text1 + "\"";
  }
  if (!chosen) {
    Fail(step, "the popup list \"" + host_.popup().title + "\" has no item \"" + select.item +
                   "\" (it offers " + (offered.empty() ? std::string("nothing") : offered) + ")");
    return;
  }
  if (chosen->disabled) {
    Fail(step, "the popup item \"" + select.item + "\" is disabled");
    return;
  }
  const PopupItem item = *chosen;
  const OpenPopup popup = host_.TakePopup();
  CallPlugIn(recorder_, "OnTagFunction", [&] {
    plugIn_->OnTagFunction(item.functionId, item.text1.c_str(), CentreOf(popup.area), popup.area);
  });
}
