// The hand-over of airport ground maps from the host thread's export to the
// service worker's upload pass, and what the service confirmed. Both tables
// are guarded by stateMutex.
#pragma once

#include <deque>
#include <map>
#include <string>

// One queued ground-map upload of one airport; complete when queued.
struct GroundMapUploadJob {
  std::string icao;
  std::string hash;  // 16 lower-case hexadecimal digits
  std::string body;  // the compact ground-map document, "hash" included
};

// Guarded. The export appends at the back; the upload pass takes the whole
// queue by swapping it with an empty one, so no document is copied under the
// lock.
extern std::deque<GroundMapUploadJob> groundMapUploadQueue;

// Guarded. ICAO code -> the hash the service last stored or reported
// unchanged; written only by the upload pass, read by the export. Kept for
// the plug-in's lifetime.
extern std::map<std::string, std::string> groundMapLastHash;
