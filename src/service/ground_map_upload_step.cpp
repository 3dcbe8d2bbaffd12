// The ground-map upload pass: the maps the export queued are probed at the
// service, which says whether it needs them, and uploaded when it does.
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "service/ground_map_probe.h"
#include "service/worker_steps.h"
#include "state/ground_map_queue.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

const char* const kGroundPath = "/api/panel/ground";

void UploadGroundMap(const GroundMapUploadJob& job, const std::string& token) {
  const std::string probe = nlohmann::json{{"hash", job.hash}, {"icao", job.icao}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string reply;
  int status = 0;
  if (!HttpPost(apiHost, 443, kGroundPath, probe, reply, token, &status)) {
    WriteLogLine("panel ground: probe " + job.icao + " failed (status " + std::to_string(status) + ")");
    return;
  }
  if (ProbeSaysUnchanged(reply)) {
    std::lock_guard<std::mutex> lock(stateMutex);
    groundMapLastHash[job.icao] = job.hash;
    WriteLogLine("panel ground: " + job.icao + " unchanged");
    return;
  }
  const bool stored = HttpPost(apiHost, 443, kGroundPath, job.body, reply, token, &status);
  if (stored) {
    std::lock_guard<std::mutex> lock(stateMutex);
    groundMapLastHash[job.icao] = job.hash;
  }
  WriteLogLine("panel ground: " + job.icao + " -> " + (stored ? "stored" : "failed") + " (status " +
               std::to_string(status) + ", " + std::to_string(job.body.size() >> 10) + " KB)");
}

}  // namespace

void RunGroundMapUploadStep() {
  // The whole queue is taken by a swap: no document is copied under the lock.
  std::deque<GroundMapUploadJob> jobs;
  std::string token;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    jobs.swap(groundMapUploadQueue);
    token = authToken;
  }
  bool enabled = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    enabled = esConfig.groundUpload;
  }
  // Without a token or with the upload switched off the jobs are dropped; the
  // next export queues the maps again, as their hashes were not confirmed.
  if (jobs.empty() || token.empty() || !enabled) return;
  for (const GroundMapUploadJob& job : jobs) UploadGroundMap(job, token);
}
