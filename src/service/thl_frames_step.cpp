// The THL engine's frames documents: each taken document goes to the service
// once, oldest first. Nobody waits for them, so a failed upload is not
// repeated and says nothing.
#include "platform/http/https_client.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"

void SendThlFrames(PassSnapshot& pass) {
  std::string response;
  for (const ThlFramesUploadJob& job : pass.thlJobs) {
    HttpPost(apiHost, 443, "/api/thl/" + job.icao + "/frames", job.body, response, pass.token);
  }
  pass.thlJobs.clear();
}
