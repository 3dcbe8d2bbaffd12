// The two functions the host looks up after loading varnoke.so; nothing else
// of the plug-in is exported.
#include "host/plugin.h"
#include "state/shared_state.h"
#include "util/host_guard.h"
#include "util/paths.h"

#define VARNOKE_EXPORT extern "C" __attribute__((visibility("default")))

VARNOKE_EXPORT void RevaDiridPlugInInit(RevaDiridPlugIn::CPlugIn** plugInInstance);
VARNOKE_EXPORT void RevaDiridPlugInExit();

namespace {
// The library's load hook: every file path of the plug-in starts from the
// folder of the loaded module.
__attribute__((constructor)) void OnLibraryLoaded() {
  moduleHandle = reinterpret_cast<const void*>(&RevaDiridPlugInInit);
}
}  // namespace

void RevaDiridPlugInInit(RevaDiridPlugIn::CPlugIn** plugInInstance) {
  GuardHostCall("RevaDiridPlugInInit", [&] {
    if (pluginInstance) return;  // one instance per process
    pluginInstance = new CVrnPlugIn();
    if (plugInInstance) *plugInInstance = pluginInstance;
  });
}

void RevaDiridPlugInExit() {
  GuardHostCall("RevaDiridPlugInExit", [] {
    CVrnPlugIn* instance = pluginInstance;
    if (!instance) return;
    delete instance;
    pluginInstance = nullptr;
  });
}
