#include "state/lead_on_display.h"

std::map<std::string, std::uint32_t> leadOnPicks;
std::map<std::string, std::string> leadOnStatusTexts;
std::map<std::string, std::string> leadOnSubjects;
