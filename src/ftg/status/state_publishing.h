// The scope's FTG state document, which the service worker sends as "ftg"
// with every state push: the rolling-window settings, the routes drawn here
// and not yet sent (drafts, at most 40) and the standard route being
// composed for the flight of the aircraft menu. What the service cannot know
// yet of this controller's follow-the-greens work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "ftg/session/ftg_records.h"
#include "ftg/status/std_route_summary.h"
#include "platform/host/RevaDiridPlugIn.h"

inline constexpr std::size_t kFtgStagedDraftsMax = 40;
inline constexpr std::int64_t kFtgStatePeriodNs = 4'000'000'000;

struct FtgPublishedSettings {
  bool roll = true;
  std::int32_t ahead = 250;
  std::int32_t behind = 30;
};

// The document as compact text: "roll", "ahead", "behind", "staged" (the
// first 40 drafts in the table's order, when there are any) and "std" (when
// a standard route is being composed). Drafts under a key without "|" are
// left out. Pure.
std::string BuildFtgStateDocument(const FtgPublishedSettings& settings,
                                  const std::unordered_map<std::string, FtgDraft>& drafts,
                                  const FtgStdRouteSummary* composing);

// Builds the document into ftgStateJson, at most every 4 s (the first call at
// once). Host thread; takes stateMutex only to store the text, so the caller
// must not hold it.
void PublishFtgState(RevaDiridPlugIn::CPlugIn& plugin);

// The next call of PublishFtgState builds at once. For tests. Host thread.
void ResetFtgStatePublishing();
