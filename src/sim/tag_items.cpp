/*
 * Calls the plug-in once per visible aircraft and tag item type, and turns the raw out-parameters
 * of each call into a TagItemText. The handles passed are plain addresses into the traffic, so it
 * must not change while the loop runs.
 */
#include "sim/tag_items.h"

#include <chrono>
#include <cstring>

#include "sim/call_guard.h"

using RevaDiridPlugIn::CFlightPlan;
using RevaDiridPlugIn::CRadarTarget;

std::vector<AircraftTagItems> RequestTagItems(RevaDiridPlugIn::CPlugIn* plugIn, const Traffic& traffic,
                                              const std::vector<TagItemType>& types, double* milliseconds) {
  std::vector<AircraftTagItems> tags;
  const auto start = std::chrono::steady_clock::now();
  // With no plug-in the loop ends before its first pass: the result is empty.
  for (std::size_t i = 0; plugIn && i < traffic.size(); ++i) {
    if (!traffic.target(i).visible) continue;
    AircraftTagItems tag;
    tag.target = i;
    const CRadarTarget target(&traffic.target(i));
    // An aircraft without a flight plan is still asked about, with a plan built on null.
    const CFlightPlan plan(traffic.target(i).hasFlightPlan ? &traffic.flightPlan(i) : nullptr);
    for (const TagItemType& type : types) {
      // The host's buffers, fresh for each item: 16 characters with the end.
      char text[16] = {};
      int colorCode = RevaDiridPlugIn::TAG_COLOR_DEFAULT;
      COLORREF rgb = 0;
      double fontSize = 0;
      BeginPlugInCall("OnTagItemRequest");
      plugIn->OnTagItemRequest(plan, target, type.code, 0, text, &colorCode, &rgb, &fontSize);
      EndPlugInCall();
      // Ends the text even if the plug-in filled all 16 bytes, so at most 15 characters are kept.
      text[sizeof text - 1] = '\0';
      tag.items.push_back({type.code, std::string(text, ::strnlen(text, sizeof text)),
                           colorCode == RevaDiridPlugIn::TAG_COLOR_RGB_DEFINED, rgb});
    }
    tags.push_back(std::move(tag));
  }
  if (milliseconds)
    *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return tags;
}
