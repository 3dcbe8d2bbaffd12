/*
 * Defines the two shared blink flags, both starting as false.
 */
#include "scope/blink.h"

bool blinkPhase = false;
bool tagBlinkPhase = false;
