// Settings pinned by the service for the controller's region.
#pragma once

#include "platform/host/RevaDiridPlugIn.h"

// Applies a new generation of the pinned settings, or lifts them again,
// keeping the user's own values aside. Every host timer call; host thread;
// the caller does not hold stateMutex.
void ApplyVaccSettings(RevaDiridPlugIn::CPlugIn& plugin);
