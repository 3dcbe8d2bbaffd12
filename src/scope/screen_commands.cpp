#include "scope/screen_commands.h"

#include <mutex>
#include <vector>

#include "scope/lead_on_windows.h"
#include "scope/scope_screen.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

// The windows' own close marks are handled here; the menu rows, panel
// buttons and pick items come with the menu and the lead-on picks.
void HandleScreenCommand(ScopeScreen& screen, const std::string& command, RECT, POINT) {
  const std::vector<std::string> fields = SplitKeyFields(command);
  if (fields.size() == 4 && fields[0] == "lom" && fields[3] == "close") {
    // "lom" 0x1F airport 0x1F bar 0x1F "close": a pick window's close mark.
    ClosePickWindow(fields[1], fields[2]);
    screen.RequestRefresh();
    return;
  }
  if (fields.size() == 3 && fields[0] == "lmc") {
    // "lmc" 0x1F bar key: a mini window's close mark.
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      leadOnMiniWindows.erase(MakeCompositeKey(fields[1], fields[2]));
      ++changeCounter;
    }
    screen.RequestRefresh();
    return;
  }
  if (command == "lightpanel") {
    // The worker pairs and opens the panel; the next timer call exports the
    // ground maps it shows.
    panelPairRequested.store(true);
    groundExportRequested.store(true);
    screen.RequestRefresh();
    return;
  }
  WriteLogLine("screen command not handled: " + KeyForDisplay(command));
}
