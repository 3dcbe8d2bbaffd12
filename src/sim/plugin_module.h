// A plug-in file loaded with dlopen and its two entry points.
#pragma once

#include <string>

#include "platform/host/RevaDiridPlugIn.h"

class PlugInModule {
 public:
  using InitFunction = void (*)(RevaDiridPlugIn::CPlugIn**);
  using ExitFunction = void (*)();

  // Loads `file` and finds RevaDiridPlugInInit and RevaDiridPlugInExit.
  // Throws InputError naming the file and what is wrong with it.
  explicit PlugInModule(const std::string& file);
  // Unloads the file if Unload was not called.
  ~PlugInModule();
  PlugInModule(const PlugInModule&) = delete;
  PlugInModule& operator=(const PlugInModule&) = delete;

  InitFunction init() const { return init_; }
  ExitFunction exit() const { return exit_; }
  // dlclose; the entry points are gone afterwards.
  void Unload();

 private:
  void* handle_ = nullptr;
  InitFunction init_ = nullptr;
  ExitFunction exit_ = nullptr;
};
