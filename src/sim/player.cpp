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

using nlohmann::json;

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// How often a "waitFor" step looks at its file.
constexpr double kWaitPollSeconds = 0.05;

// Whether a line of `file` matches `regex` (searched anywhere in the line).
// A file not there yet has no lines.
bool FileHasLine(const std::string& file, const std::regex& regex) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (std::regex_search(line, regex)) return true;
  }
  return false;
}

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
      plugInFolder_(outDir + "/plugin") {}

void Player::Play() {
  // The k-th event of a period, or never once it lies past the end (while a
  // wait holds the script, the end is not known yet).
  auto nth = [this](long long k, double period) {
    const double at = static_cast<double>(k) * period;
    return waiting_ || at <= End() + kTimeSlack ? at : kNever;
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
      stepAt = scenario_.script[next].at + held_;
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
      RunStep(scenario_.script[next++]);
    }
    // The period's refresh due at this moment serves the requests as well.
    if (nth(refresh, scenario_.refreshPeriod) > at + kTimeSlack) screens_.ServeRefreshRequests();
    expectations_.Check(recorder_.Now());
  }
  WaitUntil(End());
}

void Player::StartWait(const ScriptStep& step, const WaitForStep& wait) {
  waiting_ = Wait{&step, &wait, step.at + held_ + wait.within};
  PollWait();
}

void Player::PollWait() {
  const Wait wait = *waiting_;
  const double now = recorder_.Now();
  const bool found = FileHasLine(plugInFolder_ + "/" + wait.wait->file, wait.wait->regex);
  if (!found && now < wait.until) return;
  waiting_.reset();
  // The steps after it keep their distance to it from the moment it ended.
  const double held = found ? now - wait.step->at : wait.until - wait.step->at;
  const double waited = held - held_;
  held_ = held;
  recorder_.Event("waitFor", {{"step", wait.step->where}, {"ok", found}, {"waited", waited}});
  if (!found) {
    Fail(*wait.step, "no line matching \"" + wait.wait->pattern + "\" in " + wait.wait->file + " within " +
                         json(wait.wait->within).dump() + " s");
  }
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
          [&](const ExpectStep& expect) { expectations_.Open(expect, step.at + held_, step.where); },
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
          [&](const WaitForStep& wait) { StartWait(step, wait); },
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
