/*
 * Reaches the host's plug-in object through an installed finder, asked afresh at each call.
 */
#include "util/loaded_plugin.h"

namespace {
LoadedPlugInFinder loadedPlugInFinder = nullptr;
}  // namespace

void SetLoadedPlugInFinder(LoadedPlugInFinder finder) { loadedPlugInFinder = finder; }

RevaDiridPlugIn::CPlugIn* LoadedPlugIn() { return loadedPlugInFinder ? loadedPlugInFinder() : nullptr; }
