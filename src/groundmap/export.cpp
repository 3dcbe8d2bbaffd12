#include "groundmap/export.h"

// Queues nothing until the ground-map export is built.
void ExportGroundMaps(RevaDiridPlugIn::CPlugIn&) {}
