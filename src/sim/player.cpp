#include "sim/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/sys/clock.h"
#include "sim/call_guard.h"
#include "sim/earth.h"
#include "sim/overloaded.h"

using nlohmann::json;

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// How often a waitFor step looks at its file.
constexpr double kWaitPollSeconds = 0.02;

// Where the host says a tag was clicked: there is no drawn tag yet, so a
// fixed rectangle stands for it.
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
      outDir_(outDir) {}

void Player::Play() {
  // The end, and every step after a waitFor, move by the time waited.
  auto end = [this] { return scenario_.duration + Shift(); };
  // The k-th event of a period, or never once it lies past the end.
  auto nth = [&end](long long k, double period) {
    const double at = static_cast<double>(k) * period;
    return at <= end() + kTimeSlack ? at : kNever;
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
    const double stepAt = !wait_ && next < scenario_.script.size() ? scenario_.script[next].at + shift_ : kNever;
    const double pollAt = wait_ ? recorder_.Now() + kWaitPollSeconds : kNever;
    const double at = std::min({timerAt, refreshAt, stepAt, pollAt});
    if (at == kNever) break;

    WaitUntil(at);
    host_.AdvanceTo(at);
    if (timerAt <= at + kTimeSlack) {
      RunTimer();
      ++tick;
    } else if (refreshAt <= at + kTimeSlack) {
      screens_.RefreshAll("period");
      ++refresh;
    } else if (stepAt <= at + kTimeSlack) {
      RunStep(scenario_.script[next++]);
    }
    // The period's refresh due at this moment serves the requests as well.
    if (nth(refresh, scenario_.refreshPeriod) > at + kTimeSlack) screens_.ServeRefreshRequests();
    CheckWait();
    expectations_.Check(recorder_.Now());
  }
  WaitUntil(end());
}

double Player::Shift() const {
  if (!wait_) return shift_;
  return shift_ + std::max(0.0, recorder_.Now() - wait_->due);
}

void Player::CheckWait() {
  if (!wait_) return;
  const double now = recorder_.Now();
  const bool held = CountMatchingLines(outDir_ + "/" + wait_->step.file, wait_->step.regex) >= wait_->step.count;
  if (!held && now < wait_->due + wait_->step.within) return;
  const double waited = held ? std::max(0.0, now - wait_->due) : wait_->step.within;
  recorder_.Event("wait", {{"step", wait_->where}, {"ok", held}, {"seconds", waited}});
  if (!held) {
    ++failures_;
    std::fprintf(stderr, "revadirid-sim: %s failed: no %d line(s) matching \"%s\" in %s within %g s\n",
                 wait_->where.c_str(), wait_->step.count, wait_->step.pattern.c_str(), wait_->step.file.c_str(),
                 wait_->step.within);
  }
  shift_ += waited;
  wait_.reset();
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
            // The host selects the aircraft whose tag was clicked first.
            if (!host_.SelectAircraft(tag.callsign)) {
              Fail(step, "no aircraft \"" + tag.callsign + "\" on the scope at this time");
              return;
            }
            CallPlugIn(recorder_, "OnTagFunction", [&] {
              plugIn_->OnTagFunction(tag.function, tag.item.c_str(), CentreOf(kTagArea), kTagArea);
            });
          },
          [&](const ConnectionTypeStep& connection) { host_.SetConnectionType(connection.type); },
          [&](const ControllerStep& controller) { host_.ChangeController(controller.patch); },
          [&](const ActiveStep& active) {
            host_.ChangeActiveRunways(active.setup, step.where);
            CallPlugIn(recorder_, "OnRunwaySetupChanged", [&] { plugIn_->OnRunwaySetupChanged(); });
          },
          [&](const ExpectStep& expect) { expectations_.Open(expect, step.at, step.where); },
          [&](const AdvanceClockStep& advance) {
            AdvanceClockForTest(static_cast<std::int64_t>(std::llround(advance.seconds * 1e9)));
            recorder_.Event("clockAdvance", {{"seconds", advance.seconds},
                                             {"offsetSeconds", static_cast<double>(ClockOffsetForTest()) / 1e9}});
          },
          [&](const PopupEditStep& edit) { RunPopupEdit(step, edit); },
          [&](const PopupSelectStep& select) { RunPopupSelect(step, select); },
          [&](const ScreenStep& screen) {
            const std::string why = screens_.Play(screen.action);
            if (!why.empty()) Fail(step, why);
          },
          [&](const WaitForStep& wait) { wait_ = OpenWait{wait, step.where, step.at + shift_}; },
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
