// The platform's module enumeration of the host's process (KERNEL32's
// K32EnumProcessModules and GetModuleFileNameA), answered from what the host
// reports (HostServices::ProcessModulePath). Without a host the process
// shows no module. Host thread, like every host service.
#pragma once

#include "platform/gdi/wintypes.h"

using HMODULE = const void*;

// The pseudo-handle of the own process.
HANDLE GetCurrentProcess();

// Fills `modules` with at most `bytes` / sizeof(HMODULE) handles and sets
// `needed` to the bytes all modules take. False for another process or a
// null `needed`.
BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed);

// Copies the module's file path into `buffer` (`size` bytes, terminated; cut
// to size - 1 characters). The number of characters copied; 0 for a handle
// the process does not know or an empty buffer.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
