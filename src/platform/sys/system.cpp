/*
 * Answers process questions from system calls, and tells the installed recorder of each sound and
 * page before anything else happens. The recorder is not owned: installing another never deletes
 * the old one, so it must outlive the calls that may still use it.
 */
#include "platform/sys/system.h"

#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {
std::atomic<PlatformRecorder*> recorder{nullptr};
}

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

void NameCurrentThread(const char* name) {
  // Linux refuses a longer name outright, so it is cut to 15 bytes; the last byte stays zero and
  // ends the string.
  char kept[16] = {};
  std::strncpy(kept, name, sizeof kept - 1);
  ::pthread_setname_np(::pthread_self(), kept);
}

bool YieldToWakersOnCurrentThread() {
  // A batch thread is never given the CPU at its wake-up over the running
  // thread; it keeps its share of the CPU otherwise.
  const sched_param normal{};
  return ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &normal) == 0;
}

std::string GetComputerName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return ComputerNameOf(std::string(buffer, ::strnlen(buffer, sizeof buffer)));
}

std::string ComputerNameOf(const std::string& hostName) {
  // A longer name is not cut: 15 bytes come back whole, 16 give an empty string.
  return hostName.size() > 15 ? std::string() : hostName;
}

void InstallPlatformRecorder(PlatformRecorder* r) { recorder.store(r); }

bool PlaySoundFromMemory(const void* data, std::size_t size, unsigned flags) {
  if (auto* r = recorder.load()) r->SoundPlayed(data, size, flags);
  return data != nullptr && size > 0;
}

bool OpenUrlInBrowser(const std::string& url) {
  if (auto* r = recorder.load()) r->BrowserOpened(url);
  const char* wanted = std::getenv("VARNOKE_OPEN_BROWSER");
  // Recording alone counts as success, so without the variable set to exactly "1" no process is
  // started.
  if (!wanted || std::strcmp(wanted, "1") != 0) return true;
  if (::access("/usr/bin/xdg-open", X_OK) != 0) return false;
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  if (::posix_spawn(&pid, "/usr/bin/xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reap it in the background; the caller never waits for a browser.
  int status = 0;
  ::waitpid(pid, &status, WNOHANG);
  return true;
}
