// Settings pinned by the service for the controller's region.
#pragma once

class CVrnPlugIn;

// Applies a new generation of the pinned settings, or lifts them again,
// keeping the user's own values aside. Every host timer call; host thread;
// the caller does not hold stateMutex.
void ApplyVaccSettings(CVrnPlugIn& plugin);
