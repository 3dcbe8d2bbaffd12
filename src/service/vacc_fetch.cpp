/*
 * Fetches the region's pinned settings in three stages: claim a fetch under stateMutex, request
 * and parse without it, then settle the result under it again. The local document, refusal flag
 * and status carry the outcome between the stages. Unpinnable members are removed before the
 * document reaches the shared state.
 */
#include "service/vacc_fetch.h"

#include <mutex>
#include <optional>
#include <vector>

#include "config/pinned_settings.h"
#include "platform/http/https_client.h"
#include "service/reply_readers.h"
#include "state/shared_state.h"
#include "state/vacc_cache.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

// Drops the members no region may pin; returns their names.
std::vector<std::string> DropUnpinnable(VaccSettingsDoc& doc) {
  std::vector<std::string> dropped;
  for (auto it = doc.forced.begin(); it != doc.forced.end();) {
    if (IsPinnableSettingPath(it.key())) {
      ++it;
    } else {
      dropped.push_back(it.key());
      // erase returns the following member, so the loop must not advance here; the key is copied
      // before it goes.
      it = doc.forced.erase(it);
    }
  }
  return dropped;
}

}  // namespace

void FetchVaccSettings(const std::string& token, bool replyIsObject, const nlohmann::json& reply) {
  VaccFetchStart start;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (token != authToken) return;
    // Noted before BeginVaccFetch, so that its decision already sees the revision just announced.
    if (replyIsObject) NoteVaccAnnouncement(ReadAnnouncedVaccRevision(reply));
    if (!BeginVaccFetch(NowSeconds(), start)) return;
  }

  std::string body;
  int status = 0;
  int retryAfter = 0;
  const bool ok = HttpGetWithHeaders(apiHost, 443, "/api/es/vacc", body, token, start.ifNoneMatch, &status,
                                     nullptr, nullptr, &retryAfter);
  if (!ok && status >= 200 && status <= 299) status = 0;  // a body cut short

  std::optional<VaccSettingsDoc> doc;
  bool refused = false;
  std::vector<std::string> dropped;
  if (status >= 200 && status <= 299) {
    VaccSettingsDoc parsed;
    // A refused or unreadable document leaves `doc` empty, and the status alone does not tell this
    // from success.
    if (ParseVaccSettings(body, parsed, refused) && !refused) {
      dropped = DropUnpinnable(parsed);
      doc = std::move(parsed);
    }
  }
  bool stored = false;
  bool inForce = false;
  std::int64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Reached for a 304, an error or no answer too, with `doc` empty, so the fetch begun above is
    // settled in those cases as well.
    stored = SettleVaccFetch(start.id, status, doc, refused, retryAfter, NowSeconds());
    // Copied under the same lock, so the log line describes the state right after this settlement.
    inForce = vaccSettings.hasCurrent;
    generation = vaccSettings.docGeneration;
  }
  WriteLogLine("vACC settings: GET rev " + CleanServiceText(start.rev) + " -> " + std::to_string(status) +
               (inForce ? " (in force, gen " : " (none, gen ") + std::to_string(generation) + ")");
  if (stored && !dropped.empty()) {
    std::string line = "vACC settings: rev " + CleanServiceText(start.rev) + " names settings no region may pin, ignored:";
    // Appended piece by piece: GCC 12 at -O2 takes " " + std::string for an
    // overlapping copy (-Wrestrict).
    for (const std::string& path : dropped) {
      line += ' ';
      line += CleanServiceText(path);
    }
    WriteLogLine(line);
  }
}
