// Low-visibility procedure declarations: each due request of lvpStates goes
// to "/api/claims/lvp"; the answer marks it accepted, sends it again in 3 s,
// or drops it with the service's reason.
#include <mutex>

#include "platform/sys/clock.h"
#include "service/claim_requests.h"
#include "service/post_to_service.h"
#include "service/token_auth.h"
#include "service/worker_steps.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

// No answer, a token problem, too many requests or a server error: worth
// another try shortly. So is a 2xx whose body was cut short: the service may
// have taken it, but did not confirm it.
bool IsPassingFailure(int status) {
  return status == 0 || (status >= 200 && status <= 299) || status == 401 || status == 429 || status >= 500;
}

// One declaration and what its answer does to the request. Takes stateMutex
// itself, never across the post; the caller must not hold it.
void DeclareLvp(const PassSnapshot& pass, const std::string& airport, bool on) {
  const AuthTicket ticket = MakeWriteTicket(pass.tokenGeneration);
  std::string response;
  int status = 0;
  const bool ok = PostToService("/api/claims/lvp", BuildLvpDeclarationBody(airport, on, pass.callsign), response,
                                pass.token, &status);
  NoteAuthorizedResult(ticket, status, response);

  std::lock_guard<std::mutex> lock(stateMutex);
  if (ok) {
    MarkLvpAnswered(airport, on);
    WriteLogLine("LVP " + airport + (on ? " ON" : " OFF") + " declared");
    return;
  }
  if (IsPassingFailure(status)) {
    DeferLvpRequest(airport, on, SteadyNanoseconds());
    return;
  }
  const std::string error =
      status == 404 ? "LVP needs a server update" : CleanServiceText(ReplyErrorText(response));
  EraseFlagIfEqual(airport, on);
  generalNotice = {airport + " LVP not changed - " + (error.empty() ? "HTTP " + std::to_string(status) : error),
                   false};
  WriteLogLine("LVP " + airport + " declaration refused: HTTP " + std::to_string(status) + " " + error);
}

}  // namespace

void SendLvpDeclarations(const PassSnapshot& pass) {
  if (!lvpChanged.exchange(false)) return;
  std::vector<std::pair<std::string, bool>> due;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ReportUnansweredLvp();
    due = ListLvpToSend(SteadyNanoseconds());
  }
  for (const auto& [airport, on] : due) DeclareLvp(pass, airport, on);
  // Requests still waiting keep the step running in the next passes.
  std::lock_guard<std::mutex> lock(stateMutex);
  if (!lvpState.lvpStates.empty()) lvpChanged.store(true);
}
