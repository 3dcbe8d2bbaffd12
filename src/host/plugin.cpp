#include "host/plugin.h"

#include "automation/automation_state.h"
#include "automation/lead_on_tick.h"
#include "groundmap/export.h"
#include "host/chat_command.h"
#include "host/screen.h"
#include "host/tags.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/https_client.h"
#include "platform/http/trust_store.h"
#include "scope/screen_windows.h"
#include "service/poll_thread.h"
#include "service/worker.h"
#include "state/lead_on_asks.h"
#include "state/shared_state.h"
#include "util/host_guard.h"
#include "util/loaded_plugin.h"
#include "util/log.h"
#include "util/product.h"

CVrnPlugIn* pluginInstance = nullptr;

const TagRegistration kTagItemTypes[2] = {
    {2, "FTG status"},
    {3, "FTG route"},
};

const TagRegistration kTagFunctions[19] = {
    {7121, "FTG menu"},
    {7122, "FTG handoff menu"},
    {7123, "FTG show/hide (toggle)"},
    {7124, "FTG request / withdraw"},
    {7125, "FTG standard routes"},
    {7126, "FTG route to destination"},
    {7127, "FTG route node by node"},
    {7128, "FTG edit route"},
    {7129, "FTG confirm / send"},
    {7130, "FTG discard / clear draft"},
    {7131, "FTG stop / go"},
    {7132, "FTG stop"},
    {7133, "FTG go"},
    {7134, "FTG clear route"},
    {7135, "FTG end"},
    {7136, "FTG adopt"},
    {7137, "FTG accept handoff"},
    {7138, "FTG reject handoff"},
    {7139, "FTG cancel handoff"},
};

namespace {
const char* const kAuthor = "Varnoke developers";
const char* const kLicence = "Varnoke - airport lighting control for controllers";
}  // namespace

CVrnPlugIn::CVrnPlugIn()
    : CPlugIn(RevaDiridPlugIn::COMPATIBILITY_CODE, pluginName, pluginVersion, kAuthor, kLicence) {
  // The HTTPS client refuses unsafe requests with a line for our log.
  SetHttpDiagnosticHook(&WriteLogLine);
  // Code below host/ reaches the host's services through the loaded object.
  SetLoadedPlugInFinder([]() -> RevaDiridPlugIn::CPlugIn* { return pluginInstance; });
  // The lead-on asks reach the screens through their next refresh.
  SetScreensRefresher([] {
    for (CVrnScreen* screen : liveScreens)
      if (screen) screen->RequestRefresh();
  });
  // The automation's memory lives as long as the plug-in object.
  leadOnMemory = LeadOnMemory{};
  leadOnAsks.clear();

  // The workers start before any settings, token or airport exist; they cope
  // with an empty token and airport list until the first timer call, and
  // their first log lines wait for settings.json to say whether to log.
  HoldLogLinesUntilSettled();
  // This object reads its own airports at its first timer call.
  activeAirportsRead.store(false);
  // Every plug-in object starts with no THL lit and no tracks.
  ResetAutomationState();
  serviceStop.store(false);
  serviceThread = std::thread(RunServiceWorker);
  pollStop.store(false);
  pollThread = std::thread(RunPollThread);

  for (const auto& item : kTagItemTypes) RegisterTagItemType(item.name, item.code);
  for (const auto& function : kTagFunctions) RegisterTagItemFunction(function.name, function.code);
}

CVrnPlugIn::~CVrnPlugIn() {
  GuardHostCall("plug-in shutdown", [] { RestoreWindowProcedures(); });
  // A ground-map export still reading or parsing ends first.
  StopGroundMapExport();

  // Flags first, so the woken threads see their own; then every request in
  // flight ends at once, so a stalled or trickling service cannot hold the
  // unload, and the wake-ups end the waits at once.
  serviceStop.store(true);
  pollStop.store(true);
  AbortHttpTransfers();
  WakePollThread();
  WakeServiceWorker();
  if (pollThread.joinable()) pollThread.join();
  if (serviceThread.joinable()) serviceThread.join();
  ResumeHttpTransfers();
  // Unloaded before the first timer call read the settings: nothing to keep.
  SettleLogSwitch();

  GuardHostCall("final claim release", [] {
    std::string token;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      token = authToken;
    }
    if (token.empty()) return;
    // Sent once; whatever the answer, shutdown goes on and nothing is shown.
    // A service that stalls, or whose address does not answer, holds the
    // unload no longer than the budget, which connecting shares.
    HttpDeadlineScope bounded(LastRequestBudgetMs());
    // This thread never reads a certificate bundle: without a store the
    // workers built, or a connection kept open, the release does not go.
    BuiltTrustOnlyScope builtOnly;
    std::string response;
    HttpPost(apiHost, 443, "/api/claims/releaseAll", "{\"scope\":\"" + scopeId + "\"}", response,
             token);
    if (builtOnly.Refused()) WriteLogLine("claims release at unload not sent: no certificate store was ready");
  });
  // The log writer lives in this module; the client must not call it once we are gone.
  SetHttpDiagnosticHook(nullptr);
}

RevaDiridPlugIn::CRadarScreen* CVrnPlugIn::OnScreenCreate(const char* displayName,
                                                          bool needRadarContent,
                                                          bool geoReferenced, bool canBeSaved,
                                                          bool canBeCreated) {
  RevaDiridPlugIn::CRadarScreen* screen = nullptr;
  GuardHostCall("OnScreenCreate", [&] {
    screen = CreateScreen(displayName, needRadarContent, geoReferenced, canBeSaved, canBeCreated);
  });
  return screen;
}

bool CVrnPlugIn::OnChatCommand(const char* line) {
  bool taken = false;
  GuardHostCall("OnChatCommand", [&] { taken = HandleChatCommand(this, line ? line : ""); });
  return taken;
}

void CVrnPlugIn::OnTagItemRequest(RevaDiridPlugIn::CFlightPlan flightPlan,
                                  RevaDiridPlugIn::CRadarTarget target, int itemCode, int tagData,
                                  char itemString[16], int* colorCode, COLORREF* rgb,
                                  double* fontSize) {
  GuardHostCall("OnTagItemRequest", [&] {
    FillTagItem(flightPlan, target, itemCode, tagData, itemString, colorCode, rgb, fontSize);
  });
}

void CVrnPlugIn::OnTagFunction(int functionId, const char* itemString, POINT pt, RECT area) {
  GuardHostCall("OnTagFunction",
                [&] { RunTagFunction(this, functionId, itemString ? itemString : "", pt, area); });
}

void CVrnPlugIn::OnRunwaySetupChanged() {
  GuardHostCall("OnRunwaySetupChanged", [&] { RunwaySetupChangedBody(); });
}

void CVrnPlugIn::OnHostTimer() {
  GuardHostCall("OnHostTimer", [&] { HostTimerBody(); });
}
