/*
 * Queues THL frames documents up to a fixed limit.
 */
#include "state/thl_frames.h"

#include <utility>

#include "state/shared_state.h"

bool AppendThlFramesDocument(const std::string& icao, std::string body) {
  // Tested before appending: at 31 one more fits, at 32 none.
  if (thlFramesOutbox.size() >= kMaxWaitingThlFrames) return false;
  thlFramesOutbox.push_back(ThlFramesUploadJob{icao, std::move(body)});
  return true;
}
