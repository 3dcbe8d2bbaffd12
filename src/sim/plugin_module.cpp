/*
 * Loads the plug-in file and looks up its two entry points, so an object that was constructed has
 * both until Unload.
 */
#include "sim/plugin_module.h"

#include <dlfcn.h>

#include "sim/input_error.h"

namespace {

std::string LastLoaderError() {
  const char* error = ::dlerror();
  return error ? error : "unknown loader error";
}

}  // namespace

PlugInModule::PlugInModule(const std::string& file) {
  ::dlerror();
  // RTLD_NOW resolves the undefined symbols at once, so a missing function fails here and not at a
  // call during the run.
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw InputError("plug-in " + file + ": cannot be loaded: " + LastLoaderError());
  init_ = reinterpret_cast<InitFunction>(::dlsym(handle_, "RevaDiridPlugInInit"));
  exit_ = reinterpret_cast<ExitFunction>(::dlsym(handle_, "RevaDiridPlugInExit"));
  if (!init_ || !exit_) {
    const std::string missing = !init_ ? "RevaDiridPlugInInit" : "RevaDiridPlugInExit";
    // A constructor that throws gets no destructor call, so the handle is released here.
    Unload();
    throw InputError("plug-in " + file + ": does not export " + missing);
  }
}

PlugInModule::~PlugInModule() { Unload(); }

void PlugInModule::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  init_ = nullptr;
  exit_ = nullptr;
}
