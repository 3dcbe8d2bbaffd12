// How a stop bar is named to the controller in chat and log texts. Pure.
#pragma once

#include <string>

#include "state/records.h"

// The bar's id, or "id(name)" when the name is set and differs from the id;
// each cleaned and capped (CleanServiceText).
std::string FormatBarLabel(const StopBar& bar);

// The bar's name for chat texts: its record's name, else `id` (a bar no
// longer on the map has no record); cleaned and capped.
std::string BarChatName(const StopBar* bar, const std::string& id);
