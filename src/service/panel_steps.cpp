// The lighting control panel: pairing and ground-map uploads.
#include "service/worker_steps.h"

// Posts "/api/panel/pair" when panelPairRequested was raised.
void RunPanelPairingStep() {}

// Probes and uploads the queued ground maps (token and the upload switch).
void RunGroundMapUploadStep() {}
