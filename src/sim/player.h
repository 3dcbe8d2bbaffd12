// The main loop of a run: plays the timer pump, the screens' refresh period
// and the script in real time on the host thread, the only thread that calls
// the plug-in. Events at the same time run timer first, then the period's
// refresh, then the steps in the order written; after each, the screens that
// asked for a refresh get it. A "waitFor" step holds the rest of the script
// while the timer and the refreshes go on; the later steps and the end move
// later by the time it held. An "end" step ends the run early.
#pragma once

#include <optional>
#include <string>

#include "platform/host/RevaDiridPlugIn.h"
#include "sim/expectations.h"
#include "sim/recorder.h"
#include "sim/scenario.h"
#include "sim/screen_driver.h"
#include "sim/sim_host.h"

class Player {
 public:
  // All four must outlive the player; `plugIn` is the instance Init handed
  // back; screen pictures go to `outDir`/screens/.
  Player(const Scenario& scenario, SimHost& host, Recorder& recorder,
         RevaDiridPlugIn::CPlugIn* plugIn, const std::string& outDir);

  // Opens the scenario's screens and plays from the run's start (the
  // recorder's clock) until the scenario's duration has passed.
  void Play();
  // Writes every open screen's final picture and closes the screens with the
  // plug-in; call before unloading it.
  void EndScreens();
  // Judges the expectations still open; call after the plug-in is unloaded,
  // so lines shown while unloading count.
  void Finish();
  // Failed steps and expectations so far.
  int failures() const { return failures_ + expectations_.failures(); }

 private:
  // The end of the run: the duration, moved later by the script's waits;
  // after an "end" step, that step's time, or the end of the last window of
  // an expectation still open.
  double End() const;
  // When a step runs: as written, moved by the waits before it.
  double Due(const ScriptStep& step) const { return step.at + held_; }
  void WaitUntil(double at);
  void StartWait(const ScriptStep& step, const WaitForStep& wait);
  // Settles the wait when its line has come or its time is up.
  void PollWait();
  void RunTimer();
  void RunStep(const ScriptStep& step);
  void RunPopupEdit(const ScriptStep& step, const PopupEditStep& edit);
  void RunPopupSelect(const ScriptStep& step, const PopupSelectStep& select);
  void Fail(const ScriptStep& step, const std::string& why);
  // A click's "within" (0 for every other step), and whether the step waits
  // for its object now.
  static double WaitingSeconds(const ScriptStep& step);
  bool StepWaits(const ScriptStep& step);

  const Scenario& scenario_;
  SimHost& host_;
  Recorder& recorder_;
  RevaDiridPlugIn::CPlugIn* plugIn_;
  Expectations expectations_;
  ScreenDriver screens_;
  std::string pluginFolder_;  // `outDir`/plugin
  int failures_ = 0;

  // The seconds the script has been held so far by "waitFor" steps and by
  // clicks waiting for their object: a step written at `at` runs at
  // `at` + held_, and the run ends that much later.
  double held_ = 0;
  struct Wait {
    const ScriptStep* step = nullptr;
    const WaitForStep* wait = nullptr;
    double started = 0;  // when the step ran
    double until = 0;     // when it gives up
  };
  std::optional<Wait> waiting_;
  // Set once a "waitFor" step failed: the run has failed, so the later ones
  // look once and hold nothing (the script still plays out for the pictures
  // and logs, but a broken run does not wait out every later step's time).
  bool aWaitFailed_ = false;
  std::optional<double> endedAt_;  // when an "end" step ran
};
