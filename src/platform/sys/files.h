// Files and folders: the folder of a loaded module, file stamps, whole-file
// reads and the atomic replace (write a temporary, fsync, rename over the old
// file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// Full path of the shared object (or executable) that contains `address`;
// empty when it cannot be found.
std::string ModuleFilePath(const void* address);

// The folder part of a path: its text up to, not including, the last '/' or
// '\\'; "." when it has neither.
std::string FolderOfPath(std::string_view path);

// One version of a file as the file system describes it. Two stamps are equal
// when every field is; a missing file has the all-zero stamp.
struct FileStamp {
  std::uint64_t lastWriteTime = 0;  // modification time, nanoseconds since the epoch
  std::uint64_t size = 0;           // bytes
  // The file's identity (inode): an editor that saves by replacing the file is
  // seen even when its write falls in the same clock tick with the same size.
  std::uint64_t fileId = 0;
  bool exists = false;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of `path` (following links); the all-zero stamp when it does not
// exist or cannot be examined.
FileStamp GetFileStamp(const std::string& path);

// The stamp of a file a stat or fstat described.
FileStamp FileStampOf(const struct stat& info);

// Reads every byte of `path` into `out` (binary, no line-end translation).
// Returns 1 when read, 0 when the file does not exist, -1 when it exists but
// cannot be read (no permission, not a regular file, a read error); `out` is
// empty unless the result is 1.
int ReadWholeFile(const std::string& path, std::string& out);

// ReadWholeFile for files of at most `maxBytes`: 2 (and `out` empty) when the
// file holds more, found from its size before reading and never read past
// the limit, so a file that grows meanwhile is refused too.
int ReadFileUpTo(const std::string& path, std::uint64_t maxBytes, std::string& out);

// Whether `path` is a folder (links followed).
bool IsFolder(const std::string& path);

// One name in a folder listing.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // links followed
};

// The entries of `folder` without "." and "..", at most `maxEntries` of them,
// in the order the file system gives them. False (and no entries) when the
// folder cannot be read.
bool ListFolder(const std::string& folder, std::size_t maxEntries, std::vector<FolderEntry>& entries);

// Replaces `path` with `data` so that a reader sees either the old or the new
// file whole: writes `path` + ".tmp", flushes it to disk, then renames it over
// `path`. The new file gets `mode`, narrowed to what an existing destination
// allowed (never more open than before; the owner keeps read and write).
// Refuses (false, nothing changed) when `path` exists and is read-only (no
// owner write permission, or not writable by this process) or is not a
// regular file, as the platform's replace refuses a read-only file; and when
// `path` is a symbolic link: neither the link nor its target is changed. A
// failed replace leaves no temporary behind. `error` gets a short reason on failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                           std::string* error);

// ReplaceFileAtomically without the reason; true when `path` now holds exactly
// `text`. `mode` 0600 keeps a secret readable by its owner only.
bool WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode = 0644);

// Takes every permission of the group and of others away from the regular
// file `path` (a secret readable by its owner only). True when it now has
// none, also when it had none; false when it is missing, is a symbolic link
// (whose target is never changed) or cannot be changed.
bool RestrictFileToOwner(const std::string& path);

// Whether `path` itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// Test hook: called between the temporary's flush and the rename, so a test can
// interrupt a replace at its most delicate moment. nullptr disables it.
using ReplaceInterruptHook = void (*)(const std::string& temporaryPath);
void SetReplaceInterruptHookForTest(ReplaceInterruptHook hook);
