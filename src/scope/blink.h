// Blink phases of the radar screens, flipped by the host timer. Host thread
// only.
#pragma once

extern bool blinkPhase;     // the "AT END" of aircraft at their route's end
extern bool tagBlinkPhase;  // FTG tag colours
