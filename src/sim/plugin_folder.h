// The plug-in's folder, DIR/plugin/, made as a controller installs a plug-in:
// the plug-in file, the host-interface libraries that sit beside it, and the
// scenario's seed files (settings, token, ...).
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"

// The shared libraries copied from beside the plug-in file when present.
extern const char* const kHostLibraries[3];

// Replaces `folder` with a fresh one holding a copy of `pluginFile` (under its
// own name), the host libraries found beside it, the `seeds` and then the
// `links` (each pointing at its target by the relative name given). Returns
// the path of the copied plug-in. Throws InputError naming the file that
// failed.
std::string MakePlugInFolder(const std::string& pluginFile, const std::string& folder,
                             const std::vector<SeedFile>& seeds, const std::vector<SeedLink>& links = {});

// Writes one file into the plug-in folder during the run, replacing it whole
// (a temporary file, then a rename, so the plug-in never reads half of it).
// Shared objects (the plug-in and the host libraries) are never replaced.
// "" when written, else why not.
std::string ReplacePlugInFile(const std::string& folder, const SeedFile& file);
