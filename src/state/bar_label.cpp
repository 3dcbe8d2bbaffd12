/*
 * Builds stop bar texts from service data, comparing the raw name and id before each part is
 * cleaned for output.
 */
#include "state/bar_label.h"

#include "util/service_text.h"

std::string FormatBarLabel(const StopBar& bar) {
  // Both come from the service's map.
  const std::string id = CleanServiceText(bar.id);
  if (bar.name.empty() || bar.name == bar.id) return id;
  return id + "(" + CleanServiceText(bar.name) + ")";
}

std::string BarChatName(const StopBar* bar, const std::string& id) {
  return CleanServiceText(bar && !bar->name.empty() ? bar->name : id);
}
