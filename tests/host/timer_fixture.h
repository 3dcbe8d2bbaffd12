// A plug-in created in-process on a fake host, with its files and product
// log in a temporary folder, for tests of the host timer pump.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "state/shared_state.h"
#include "support/fake_host.h"

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() : scope_(host_) {
    ResetSharedState();
    // Logging stays on through the first call's settings load.
    WriteFileOrDie(log_.folder().File("settings.json"), "{\"log\": true}\n");
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    // These tests drive the host thread alone. A running service worker would
    // race them over the shared tables (its passes prune the claims of
    // airports it does not know, take the release-all request, set the server
    // version), so it ends here; the plug-in's destructor joins only what
    // still runs.
    serviceStop.store(true);
    WakeServiceWorker();
    serviceThread.join();
  }

  ~TimerTest() override {
    {
      // No token at shutdown: no final release request leaves the test.
      std::lock_guard<std::mutex> lock(stateMutex);
      authToken.clear();
    }
    for (CVrnScreen* screen : std::vector<CVrnScreen*>(liveScreens)) screen->OnScreenClose();
    pluginInstance = nullptr;
    plugin_.reset();
    ResetSharedState();
  }

  void Tick(int calls = 1) {
    for (int i = 0; i < calls; ++i) plugin_->OnHostTimer();
  }

  // The first call loads settings and airports; most tests start after it.
  void Load() {
    Tick();
    host_.chat.clear();
  }

  void BeEligible(const std::string& callsign = "EDDF_TWR") {
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.isController = true;
    host_.controllerCallsign = callsign;
    host_.facility = 4;
  }

  CVrnScreen* OpenScreen() {
    return static_cast<CVrnScreen*>(plugin_->OnScreenCreate("main", true, true, true, true));
  }

  std::vector<std::string> Chat() const { return host_.ChatTexts(); }

  // Lines of the product log that start with `prefix`.
  std::vector<std::string> LogLines(const std::string& prefix) const { return log_.Lines(prefix); }

  FakeHost host_;
  FakeHostScope scope_;
  ProductLogScope log_;
  std::unique_ptr<CVrnPlugIn> plugin_;
};
