// Blink phases of the radar screens, flipped by the host timer. Host thread
// only.
#pragma once

extern bool blinkPhase;     // lit drawing of FTG actions awaiting the service
extern bool tagBlinkPhase;  // FTG tag colours
