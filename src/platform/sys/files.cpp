/*
 * Wraps POSIX calls for paths, stamps, reads, listings and permissions, and builds the replace on
 * top of them. The reads and the replace loop over short transfers and interrupted calls, so
 * callers see a whole result or a failure. ReplaceFileAtomically keeps a fixed order: checks,
 * temporary, permissions, data, flush, close, rename, folder flush. Apart from the test hook no
 * state is shared; what a call finds out comes from the file system at that moment.
 */
#include "platform/sys/files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<ReplaceInterruptHook> interruptHook{nullptr};

// write may take only part of the data, so each round goes on from `done`: 10 bytes of which 4
// were taken leave a second write of 6. Empty data succeeds without a call.
bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Appends, so the caller must pass an empty string. Only a read of 0 bytes means the end; after a
// failure `out` keeps the part already read, which ReadWholeFile clears.
bool ReadAll(int fd, std::string& out) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}
}  // namespace

std::string ModuleFilePath(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  // The loader's name may be relative or run through links; realpath resolves both, and when it
  // fails the loader's own name is returned.
  if (::realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string FolderOfPath(std::string_view path) {
  const auto pos = path.find_last_of("/\\");
  // A bare name lies in the current folder, and "." lets the replace open that folder to flush it.
  if (pos == std::string_view::npos) return ".";
  return std::string(path.substr(0, pos));
}

FileStamp GetFileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return FileStampOf(info);
}

FileStamp FileStampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.lastWriteTime = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                        static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.fileId = static_cast<std::uint64_t>(info.st_ino);
  stamp.exists = true;
  return stamp;
}

int ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The second look tells a file that is there but cannot be opened (-1) from a missing one (0).
  if (fd < 0) return GetFileStamp(path).exists ? -1 : 0;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool read = regular && ReadAll(fd, out);
  ::close(fd);
  if (read) return 1;
  out.clear();
  return -1;
}

int ReadFileUpTo(const std::string& path, std::uint64_t maxBytes, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return GetFileStamp(path).exists ? -1 : 0;
  struct stat info {};
  int result = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) {
      result = 2;
    } else {
      // Read straight into the text, one byte more than the size: a file that
      // grew meanwhile shows it.
      out.resize(static_cast<std::size_t>(size) + 1);
      // With a limit of 100 and a size of 60 the buffer starts at 61. A file still at 60 bytes
      // leaves one byte free, and the next read returns 0. One that grew fills it, and the buffer
      // goes to min(122, 101) = 101; filling that too means more than 100 bytes, so the result is
      // 2.
      std::size_t done = 0;
      result = 1;
      for (;;) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n == 0) break;
        if (n < 0) {
          if (errno == EINTR) continue;
          result = -1;
          break;
        }
        done += static_cast<std::size_t>(n);
        if (done > maxBytes) {
          result = 2;
          break;
        }
        if (done == out.size()) out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(maxBytes) + 1));
      }
      out.resize(done);
    }
  }
  ::close(fd);
  if (result != 1) out.clear();
  return result;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ListFolder(const std::string& folder, std::size_t maxEntries, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (entries.size() < maxEntries) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, IsFolder(folder + "/" + name)});
  }
  ::closedir(dir);
  return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                           std::string* error) {
  auto fail = [&](const char* what) {
    // The reason comes from errno, which must still hold the failure here; hence the saving around
    // close and unlink below.
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  mode &= 07777;
  struct stat existing {};
  // A link is not ours to replace, nor its target to write through.
  if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
    errno = ELOOP;
    return fail("destination is a symbolic link");
  }
  if (::stat(path.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      errno = EISDIR;
      return fail("destination is not a file");
    }
    // The owner's write bit is the read-only attribute; the superuser's
    // access() would ignore it.
    if ((existing.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) {
      errno = EACCES;
      return fail("destination not writable");
    }
    // 0644 asked over an existing 0600 gives 0600, and so does 0600 over 0644. Without an existing
    // file the mode stays as asked.
    mode = (mode & existing.st_mode) | S_IRUSR | S_IWUSR;
  }
  const std::string temporary = path + ".tmp";
  // A temporary left by an interrupted replace may carry other permissions or
  // be a link: start from a fresh file that only gets ours.
  ::unlink(temporary.c_str());
  // Created with the owner's read and write at most; fchmod then sets the exact mode, which the
  // umask could have narrowed here.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode & 0600);
  if (fd < 0) return fail("cannot create temporary");
  // Flushed before the rename: otherwise a crash could leave the new name on a file whose data
  // never reached the disk.
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, data) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    return fail("cannot write temporary");
  }
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return fail("cannot close temporary");
  }
  if (auto hook = interruptHook.load()) hook(temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return fail("cannot replace");
  }
  // Make the rename itself durable.
  const std::string folder = FolderOfPath(path);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a folder that cannot be opened does not turn success into
  // failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode) {
  return ReplaceFileAtomically(path, text, mode, nullptr);
}

void SetReplaceInterruptHookForTest(ReplaceInterruptHook hook) { interruptHook.store(hook); }

bool RestrictFileToOwner(const std::string& path) {
  // lstat: a link's target is never changed (chmod would follow the link).
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // 077 covers the group and others. 0600 returns here untouched; 0644 goes on and becomes 0600
  // through the mask 07700.
  if ((info.st_mode & 077) == 0) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Changed through the descriptor of the file looked at, so a link put in
  // its place meanwhile is never followed.
  const bool closed = ::fchmod(fd, info.st_mode & 07700) == 0;
  ::close(fd);
  return closed;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}
