#include "service/light_flush.h"

void FlushLightOutbox() {}
