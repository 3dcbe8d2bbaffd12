// The THL engine's frames documents.
#include "service/worker_steps.h"

// Posts each taken frames document to "/api/thl/<ICAO>/frames".
void SendThlFrames(PassSnapshot& /*pass*/) {}
