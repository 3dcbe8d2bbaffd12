// Where the THL and REL engines write their per-tick diagnostic logs: beside
// the product log in the plug-in folder. Any thread.
#pragma once

#include <string>

std::string ThlLogPath();  // plug-in folder + "/THL.log"
std::string RelLogPath();  // plug-in folder + "/REL.log"
