/*
 * Lays the pinned values of the service's current document over the settings model, and takes them
 * off when no document is offered. ApplyVaccSettings copies the offer under stateMutex, releases
 * it, overlays the model's JSON with the outgoing and incoming pins, applies the result and then
 * records the new pins. The FTG window values are read before and after, so the caller learns
 * whether they moved.
 */
#include "config/vacc_settings.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_apply.h"
#include "config/settings_build.h"
#include "state/shared_state.h"
#include "state/vacc_cache.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

struct FtgWindowSettings {
  bool rolling = false;
  std::int32_t ahead = 0;
  std::int32_t behind = 0;
  bool operator==(const FtgWindowSettings& other) const {
    return rolling == other.rolling && ahead == other.ahead && behind == other.behind;
  }
};

FtgWindowSettings ReadFtgWindowSettings() { return {ftgRollingWindow.load(), ftgAhead, ftgBehind}; }

std::string DescribeApplied(const std::optional<VaccSettingsDoc>& doc, const std::vector<std::string>& ignored) {
  std::string line = "vACC settings: ";
  if (doc) {
    line += "rev " + CleanServiceText(doc->rev) + ", " + std::to_string(doc->forced.size()) + " forced by ";
    for (std::size_t i = 0; i < doc->policies.size(); ++i) {
      line += (i ? ", " : "") + CleanServiceText(doc->policies[i]);
    }
  } else {
    line += "lifted";
  }
  if (!ignored.empty()) {
    line += ", not applied:";
    // Appended piece by piece: GCC 12 at -O2 takes " " + std::string for an
    // overlapping copy (-Wrestrict).
    for (const std::string& path : ignored) {
      line += ' ';
      line += CleanServiceText(path);
    }
  }
  return line;
}

}  // namespace

PinnedSettingsChange ApplyVaccSettings(std::int64_t& appliedGeneration) {
  // A copy, so the apply works on one document even if vaccSettings changes once the lock is
  // released.
  std::optional<VaccSettingsDoc> offered;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (vaccSettings.docGeneration == appliedGeneration) return {};
    // Recorded before the revision is compared, so a generation that needs no work is not looked
    // at again.
    appliedGeneration = vaccSettings.docGeneration;
    if (vaccSettings.hasCurrent) offered = vaccSettings.current;
  }
  // A new generation may still need no work: the offered revision is already in force, or nothing
  // is offered and nothing is in force.
  if (offered ? vaccInForce && pinnedRevision == offered->rev : !vaccInForce) return {};

  const FtgWindowSettings ftgBefore = ReadFtgWindowSettings();
  const nlohmann::json none;  // null: no pins on that side
  const nlohmann::json merged = OverlayJsonObject(BuildSettingsJson(), pinnedUserValues,
                                                  vaccInForce ? pinnedForcedSettings : none,
                                                  offered ? offered->forced : none);
  const std::vector<std::string> ignored = ApplySettingsDocument(merged);
  // The pin state is replaced only now because the overlay above needs the outgoing pins.
  pinnedForcedSettings = offered ? offered->forced : nlohmann::json::object();
  pinnedRevision = offered ? offered->rev : "";
  vaccInForce = offered.has_value();
  WriteLogLine(DescribeApplied(offered, ignored));
  return {true, !(ReadFtgWindowSettings() == ftgBefore)};
}
