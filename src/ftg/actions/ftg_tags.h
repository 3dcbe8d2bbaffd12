// The FTG tag functions. What the tag items show is looked up in the
// labels' tables (status/tag_labels.h).
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"
#include "platform/host/RevaDiridPlugIn.h"

// The FTG tag functions, ids 7121 to 7139. Host thread; the caller must not
// hold stateMutex.
void OnFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area);

// Popup-list and popup-edit answers and every other function id. Host
// thread; the caller must not hold stateMutex.
void HandlePopupFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area);
