// The settings a region pins ("/api/es/vacc"): the reply read as the worker
// reads it (paths no region may pin dropped), stored, applied to the settings
// model as the host timer applies it, then lifted again. Lifting must give
// the user's own settings back exactly; nothing may throw (neither the
// worker nor the host timer catches).
#include <mutex>
#include <optional>
#include <string>

#include "config/settings_build.h"
#include "config/vacc_settings.h"
#include "fuzz_input.h"
#include "settings_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(FuzzText(data, size));
  VaccSettingsDoc doc;
  doc.rev = "held";
  bool refused = false;
  if (!ParseVaccSettings(body, doc, refused) || refused) {
    FuzzCheck(doc.rev == "held");
    return 0;
  }
  FuzzCheck(doc.forced.is_object());
  for (auto it = doc.forced.begin(); it != doc.forced.end();) {
    FuzzCheck(it->is_object() && it->contains("value"));
    it = IsPinnableSettingPath(it.key()) ? std::next(it) : doc.forced.erase(it);
  }

  ResetSettingsModel();
  const nlohmann::json own = BuildSettingsToSave();
  std::int64_t applied = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    StoreVaccDocument(doc);
  }
  ApplyVaccSettings(applied);
  FuzzCheck(vaccInForce && pinnedRevision == doc.rev);
  BuildSettingsJson();
  FuzzCheck(BuildSettingsToSave() == own);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    NoteVaccAnnouncement(std::nullopt);
  }
  ApplyVaccSettings(applied);
  FuzzCheck(!vaccInForce);
  FuzzCheck(BuildSettingsToSave() == own);
  return 0;
}
