// How a stop bar is named to the controller in chat and log texts. Pure.
#pragma once

#include <string>

#include "state/records.h"

// The bar's id, or "id(name)" when the name is set and differs from the id;
// each cleaned and capped (CleanServiceText).
std::string FormatBarLabel(const StopBar& bar);
