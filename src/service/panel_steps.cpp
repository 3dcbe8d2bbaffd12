// The lighting control panel: pairing this scope with a panel page and
// opening it in the controller's browser.
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "service/panel_path.h"
#include "service/state_document.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"

void RunPanelPairingStep() {
  if (!panelPairRequested.exchange(false)) return;

  std::string token, body;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
    // A name that is not valid UTF-8 goes out with U+FFFD in its place
    // rather than stopping the pairing.
    body = BuildActiveAirportsDocument().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  int status = 0;
  bool opened = false;
  std::string reply;
  if (!token.empty() && HttpPost(apiHost, 443, "/api/panel/pair", body, reply, token, &status)) {
    const std::string path = ReadPanelPath(reply);
    if (!path.empty()) {
      OpenInBrowser(siteUrl + path);
      opened = true;
    }
  }
  if (opened) {
    WriteLogLine("lighting panel: paired and opened");
    return;
  }
  OpenInBrowser(siteUrl + "/lcp");
  WriteLogLine("lighting panel: opened without pairing (status " + std::to_string(status) + ")");
}
