// CVrnPlugIn's settings operations.
#include "host/plugin.h"

void CVrnPlugIn::ReloadSettings() {}

void CVrnPlugIn::WatchSettingsFile() {}
