#include "platform/host/process_modules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/host/HostServices.h"
#include "platform/host/RevaDiridPlugIn.h"

namespace {

// The own process's pseudo-handle, as on the platform.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// No process holds more; a host that never ends its list is cut here.
constexpr DWORD kMostModules = 65536;

// A module handle is its index in the host's list, plus one.
HMODULE HandleOf(int index) { return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(index) + 1); }

int IndexOf(HMODULE module) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(module)) - 1; }

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed) {
  if (process != kCurrentProcess || !needed) return 0;
  RevaDiridPlugIn::HostServices& host = RevaDiridPlugIn::Host();
  const DWORD room = modules ? bytes / sizeof(HMODULE) : 0;
  DWORD count = 0;
  while (count < kMostModules && host.ProcessModulePath(static_cast<int>(count))) {
    if (count < room) modules[count] = HandleOf(static_cast<int>(count));
    ++count;
  }
  *needed = count * static_cast<DWORD>(sizeof(HMODULE));
  return 1;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const int index = IndexOf(module);
  const char* path = index >= 0 ? RevaDiridPlugIn::Host().ProcessModulePath(index) : nullptr;
  if (!path) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t length = std::min<std::size_t>(std::strlen(path), size - 1);
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}
