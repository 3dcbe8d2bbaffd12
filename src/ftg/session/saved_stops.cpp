/*
 * Saves a flight's sent draft under its key at a stop and hands out copies for resuming it; a
 * later save replaces the earlier one.
 */
#include "ftg/session/saved_stops.h"

#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"

bool SaveFtgStop(const std::string& key, const std::shared_ptr<FtgStopSaved>& serverRoute) {
  const auto draft = ftgDrafts.find(key);
  if (draft == ftgDrafts.end()) return false;
  const FtgDraft& d = draft->second;
  if (d.edges.empty() || d.sendId == 0 || d.sendFailed) return false;
  FtgStopSaved saved;
  saved.netRev = d.netRev;
  saved.edges = d.edges;
  saved.endM = d.endM;
  saved.runwayRevision = d.runwayRevision;
  // Taken after the draft's send id, so acceptance of that same route keeps the stop: with id 7
  // and seq 8, only a later id such as 9 drops it.
  saved.seq = NextFtgSequence();
  saved.sendId = d.sendId;
  saved.serverRoute = serverRoute;
  ftgStopSavedByKey[key] = std::move(saved);
  return true;
}

std::shared_ptr<FtgStopSaved> LoadFtgStop(const std::string& key) {
  const auto stop = ftgStopSavedByKey.find(key);
  if (stop == ftgStopSavedByKey.end()) return nullptr;
  return std::make_shared<FtgStopSaved>(stop->second);
}
