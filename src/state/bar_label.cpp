#include "state/bar_label.h"

std::string FormatBarLabel(const StopBar& bar) {
  if (bar.name.empty() || bar.name == bar.id) return bar.id;
  return bar.id + "(" + bar.name + ")";
}
