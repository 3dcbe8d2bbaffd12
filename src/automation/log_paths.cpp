/*
 * Appends fixed file names to PluginFolder() on each call.
 */
#include "automation/log_paths.h"

#include "util/paths.h"

std::string ThlLogPath() { return PluginFolder() + "/THL.log"; }

std::string RelLogPath() { return PluginFolder() + "/REL.log"; }
