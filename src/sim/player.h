// The main loop of a run: plays the timer pump, the screens' refresh period
// and the script in real time on the host thread, the only thread that calls
// the plug-in. Events at the same time run timer first, then the period's
// refresh, then the steps in the order written; after each, the screens that
// asked for a refresh get it.
#pragma once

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
  void WaitUntil(double at);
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
};
