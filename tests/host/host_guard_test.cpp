// Nothing thrown inside a host callback reaches the host: the callback logs
// one line and returns as the host's default would, and the plug-in goes on.
#include "util/host_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "host/plugin.h"
#include "support/fake_host.h"
#include "util/log.h"

namespace {

TEST(GuardHostCall, LogsWhatWasThrownAndReturns) {
  struct Case {
    const char* name;
    void (*body)(int& steps);
    int steps;                 // how far the body got
    std::vector<std::string> log;
  } cases[] = {
      {"no throw", [](int& steps) { ++steps; }, 1, {}},
      {"standard exception",
       [](int& steps) {
         ++steps;
         throw std::runtime_error("boom");
       },
       1,
       {"internal error in OnHostTimer: boom"}},
      {"anything else",
       [](int& steps) {
         ++steps;
         throw 7;
       },
       1,
       {"internal error in OnHostTimer: unknown exception"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductLogScope log;
    int steps = 0;
    GuardHostCall("OnHostTimer", [&] { c.body(steps); });
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(log.Lines(), c.log);
  }
}

TEST(GuardHostCall, WithLoggingOffNothingIsWrittenAndNothingEscapes) {
  ProductLogScope log;
  logEnabled.store(false);
  GuardHostCall("OnTagFunction", [] { throw std::logic_error("x"); });
  EXPECT_TRUE(log.Lines().empty());
}

// A host whose chat refuses the next messages by throwing, as foreign code
// may: the exception passes through the plug-in's callback.
class RefusingChatHost : public FakeHost {
 public:
  int refusals = 0;
  void DisplayUserMessage(RevaDiridPlugIn::CPlugIn* plugIn, const char* handler, const char* sender,
                          const char* message, bool a, bool b, bool c, bool d, bool e) override {
    if (refusals > 0) {
      --refusals;
      throw std::runtime_error("chat refused");
    }
    FakeHost::DisplayUserMessage(plugIn, handler, sender, message, a, b, c, d, e);
  }
};

class GuardedCallbacks : public ::testing::Test {
 protected:
  GuardedCallbacks() : scope_(host_) {
    ResetSharedState();
    WriteFileOrDie(log_.folder().File("settings.json"), "{\"log\": true}\n");
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
  }
  ~GuardedCallbacks() override {
    pluginInstance = nullptr;
    plugin_.reset();
    ResetSharedState();
  }

  std::vector<std::string> InternalErrors() const { return log_.Lines("internal error"); }

  RefusingChatHost host_;
  FakeHostScope scope_;
  ProductLogScope log_;
  std::unique_ptr<CVrnPlugIn> plugin_;
};

TEST_F(GuardedCallbacks, AThrowInsideTheTimerIsLoggedOnceAndTheNextCallsGoOn) {
  host_.refusals = 1;
  plugin_->OnHostTimer();  // the "loaded" line throws
  EXPECT_EQ(InternalErrors(), std::vector<std::string>{"internal error in OnHostTimer: chat refused"});
  EXPECT_TRUE(host_.chat.empty());

  // The load is done; the next calls run their steps as usual.
  plugin_->OnHostTimer();
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
  plugin_->OnRunwaySetupChanged();
  EXPECT_EQ(host_.ChatTexts(), std::vector<std::string>{"active airports: EDDF"});
  EXPECT_EQ(InternalErrors().size(), 1u);
}

TEST_F(GuardedCallbacks, AThrowInsideARunwaySetupChangeIsLogged) {
  plugin_->OnHostTimer();
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
  host_.refusals = 1;
  plugin_->OnRunwaySetupChanged();
  EXPECT_EQ(InternalErrors(), std::vector<std::string>{"internal error in OnRunwaySetupChanged: chat refused"});
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EXPECT_EQ(activeAirports, std::vector<std::string>{"EDDF"});
  }
}

}  // namespace
