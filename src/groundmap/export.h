// The airport ground map for the lighting control panel.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

// Builds the ground-map document of each active airport and queues it for the
// service worker's upload. Host thread; the caller does not hold stateMutex.
void ExportGroundMaps(RevaDiridPlugIn::CPlugIn& plugin);
