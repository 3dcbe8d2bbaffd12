// OnHostTimer: the pump that runs everything the host thread does without a
// user action, and OnRunwaySetupChanged.
#include <mutex>

#include "host/plugin.h"
#include "host/screen.h"
#include "state/shared_state.h"

void CVrnPlugIn::HostTimerBody() {
  if (!loaded) {
    loaded = true;
    bool noToken = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      noToken = authToken.empty();
    }
    if (noToken) {
      DisplayUserMessage(pluginName, "", "loaded - click the Varnoke button to set your token", true,
                         true, false, false, false);
    } else {
      DisplayUserMessage(pluginName, "", "loaded.", false, false, false, false, false);
    }
  }

  std::uint64_t counter = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    counter = changeCounter;
  }
  if (counter != lastChangeCounter) {
    lastChangeCounter = counter;
    for (CVrnScreen* screen : liveScreens) screen->RequestRefresh();
  }
}

void CVrnPlugIn::RunwaySetupChangedBody() {}
