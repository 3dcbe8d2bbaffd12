// The traffic document as the plug-in wrote it before its writer was made to
// write straight into the text: kept unchanged as the reference the faster
// writer must match byte for byte, and as today's writer in the timer
// benchmark. Host thread only; takes no lock.
#pragma once

#include <map>
#include <string>

#include "state/records.h"

namespace RevaDiridPlugIn {
class CPlugIn;
}

std::string BuildTrafficDocumentReference(RevaDiridPlugIn::CPlugIn& host,
                                          const std::map<std::string, LatLon>& airports);
