// The plug-in object the host loaded, seen as the host interface's base class,
// for code below host/ that calls a host service through it (a chat line, a
// radar target by callsign). host/ owns the object and installs the finder
// when it makes one; without a finder, or while none is loaded, it is nullptr.
// Host thread only.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

using LoadedPlugInFinder = RevaDiridPlugIn::CPlugIn* (*)();

void SetLoadedPlugInFinder(LoadedPlugInFinder finder);

RevaDiridPlugIn::CPlugIn* LoadedPlugIn();
