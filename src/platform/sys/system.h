// Process facts and the two platform calls the host records rather than
// performs: playing a sound and opening a page in the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::uint32_t GetCurrentProcessId();

// Names the calling thread (at most 15 bytes are kept), so a look at the
// process's threads (top -H, /proc/<pid>/task/*/comm, a debugger) tells the
// plug-in's threads apart. Nothing happens where names are not supported.
void NameCurrentThread(const char* name);

// Lets the calling thread, once woken, wait for a free CPU or the end of its
// waker's time slice instead of taking the CPU from the thread that woke it.
// For a thread that the host's thread wakes to take work over: the host's
// thread keeps running, and on a loaded machine does not queue behind other
// work for a whole slice once the woken thread sleeps again. False where it
// is not supported or not allowed (the thread then runs as before).
bool YieldToWakersOnCurrentThread();

// The computer's name as a 16-byte buffer takes it (the platform's NetBIOS
// limit): empty when it cannot be read or is longer than 15 bytes, for then
// the platform's call fails.
std::string GetComputerName();

// What GetComputerName gives for the host name `hostName`. Pure.
std::string ComputerNameOf(const std::string& hostName);

// Receives the calls below; the host installs one to write them to its record.
class PlatformRecorder {
 public:
  virtual ~PlatformRecorder() = default;
  virtual void SoundPlayed(const void* data, std::size_t size, unsigned flags) = 0;
  virtual void BrowserOpened(const std::string& url) = 0;
};

// nullptr removes the recorder; the calls then do nothing visible.
void InstallPlatformRecorder(PlatformRecorder* recorder);

// The flags of a sound played: without waiting for it, without the system's
// default sound when it cannot be played, from memory.
inline constexpr unsigned kSoundAsync = 0x0001;
inline constexpr unsigned kSoundNoDefault = 0x0002;
inline constexpr unsigned kSoundMemory = 0x0004;

// Plays a WAV sound held in memory (recorded; nothing is heard here).
bool PlaySoundFromMemory(const void* data, std::size_t size, unsigned flags);

// Opens `url` in the user's browser: recorded, and handed to xdg-open when the
// environment asks for it (VARNOKE_OPEN_BROWSER=1) and one exists.
bool OpenUrlInBrowser(const std::string& url);
