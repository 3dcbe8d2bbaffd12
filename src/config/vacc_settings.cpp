#include "config/vacc_settings.h"

// Applies nothing until pinned settings are fetched from the service.
void ApplyVaccSettings(RevaDiridPlugIn::CPlugIn&) {}
