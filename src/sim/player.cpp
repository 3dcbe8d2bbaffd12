#include "sim/player.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/sys/clock.h"
#include "sim/call_guard.h"

using nlohmann::json;

namespace {

// Float times such as 3 * 0.1 land a hair beside the step they mean.
constexpr double kTimeSlack = 1e-9;
constexpr double kNever = std::numeric_limits<double>::infinity();

// Where the host says a tag was clicked: there is no drawn tag yet, so a
// fixed rectangle stands for it.
constexpr RECT kTagArea{100, 100, 180, 116};

POINT CentreOf(RECT area) { return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}; }

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

Player::Player(const Scenario& scenario, SimHost& host, Recorder& recorder,
               RevaDiridPlugIn::CPlugIn* plugIn)
    : scenario_(scenario), host_(host), recorder_(recorder), plugIn_(plugIn), expectations_(recorder) {}

void Player::Play() {
  const double period = scenario_.timerPeriod;
  const double end = scenario_.duration;
  long long tick = 1;
  std::size_t next = 0;
  for (;;) {
    const double tickAt = static_cast<double>(tick) * period;
    const double timerAt = tickAt <= end + kTimeSlack ? tickAt : kNever;
    const double stepAt = next < scenario_.script.size() ? scenario_.script[next].at : kNever;
    const double at = std::min(timerAt, stepAt);
    if (at == kNever) break;

    WaitUntil(at);
    host_.AdvanceTo(at);
    if (timerAt <= stepAt + kTimeSlack) {
      RunTimer();
      ++tick;
    } else {
      RunStep(scenario_.script[next++]);
    }
    expectations_.Check(recorder_.Now());
  }
  WaitUntil(end);
}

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
            // Refused at load while screens are not supported; kept for safety.
            Fail(step, "\"" + screen.key + "\" is not supported yet");
          },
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
