// Files and folders: the folder of a loaded module, whole-file reads and the
// atomic replace (write a temporary, fsync, rename over the old file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Full path of the shared object (or executable) that contains `address`;
// empty when it cannot be found.
std::string ModuleFilePath(const void* address);

// The folder part of a path: its text up to, not including, the last '/' or
// '\\'; "." when it has neither.
std::string FolderOfPath(std::string_view path);

// Replaces `path` with `data` so that a reader sees either the old or the new
// file whole: writes `path` + ".tmp", flushes it to disk, then renames it over
// `path`. `mode` applies to a newly created file. Refuses (false, nothing
// changed) when `path` exists and is not writable, as the platform's replace
// refuses a read-only file. `error` gets a short reason on failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                           std::string* error);

// Test hook: called between the temporary's flush and the rename, so a test can
// interrupt a replace at its most delicate moment. nullptr disables it.
using ReplaceInterruptHook = void (*)(const std::string& temporaryPath);
void SetReplaceInterruptHookForTest(ReplaceInterruptHook hook);
