// The product log, chat output and the program's clock (the per-tick logs:
// util/tick_log.h).
//
// Log writers may be called from any thread, also while stateMutex is held
// (logMutex nests inside it, never the reverse). A file that cannot be opened
// loses that line silently; nothing reaches the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

extern std::mutex logMutex;          // serialises every write to a log file
extern std::atomic<bool> logEnabled;  // settings key "log"

// Appends "YYYY-MM-DD HH:MM:SS UTC  <text>\n" to varnoke.log (rolled over as
// AppendToRollingLog says) while logging is on; does nothing (and takes no lock) while it is off. Between
// HoldLogLinesUntilSettled and SettleLogSwitch a line written while logging
// is off is held with its stamp instead (at most kHeldLogLines), since the
// switch is not known yet: the first line written while it is on, or the
// settling with it on, writes the held lines first; settling with it off
// drops them.
void WriteLogLine(const std::string& text);

// Runs `first`, then writes `text` as WriteLogLine does; while a line can be
// written, `first` runs under logMutex, so no other thread's line comes
// between what `first` set off and this one. `first` must not log.
void WriteLogLineAfter(const std::string& text, const std::function<void()>& first);

// Whether a line written now would be kept (written, or held until the switch
// is known): a caller on a hot path builds its text only then.
bool LogLinesWanted();

inline constexpr std::size_t kHeldLogLines = 500;

// Test only: `watch` (null: none) sees each line a writer hands in while
// lines are wanted, on the writer's thread, before logMutex is taken.
using LogLineWatch = void (*)(const std::string& text);
void SetLogLineWatchForTest(LogLineWatch watch);

// The plug-in's workers start before settings.json is read; their first
// lines wait for it.
void HoldLogLinesUntilSettled();
// The settings were read (or could not be): logEnabled is what they say.
void SettleLogSwitch();

std::string ProductLogPath();  // plug-in folder + "/varnoke.log"

// The one rollover of every log file, varnoke.log and the per-tick logs: a
// file that a write would take past this size is first renamed to
// "<name>.1" (replacing the older one), and the write starts a new file; so
// each log keeps at most twice this on disk.
inline constexpr std::uintmax_t kLogRollBytes = 16u * 1024u * 1024u;

// Appends `text` to the file at `path`, rolling it over first when it would
// grow past the roll size. A file that cannot be opened or rolled loses the
// text silently. The caller holds logMutex.
void AppendToRollingLog(const std::string& path, const std::string& text);

// Tests may lower the roll size (0 puts kLogRollBytes back).
void SetLogRollBytesForTest(std::uintmax_t bytes);

// The current UTC time of day, "HH:MM:SS".
std::string UtcClockText();

// Formats a calendar time (seconds since the epoch) as the product log's stamp,
// "%Y-%m-%d %H:%M:%S UTC".
std::string FormatLogStamp(long long epochSeconds);

// Shows `text` in the host's chat as a message of the plug-in, through the
// loaded plug-in object (nothing while there is none). Host thread only; the
// worker threads leave pending notices instead.
void ShowChatMessage(const std::string& text, bool flash, bool markUnread);

// The monotonic clock in seconds: the time base of every deadline, expiry and
// back-off. Never goes back; unrelated to calendar time.
double NowSeconds();

// Calendar seconds (the low 32 bits of time()) moved on with the test clock
// offset, so an age in wall-clock seconds is tested by moving the clock, as
// the monotonic deadlines are. For ages of FTG drafts and missing aircraft.
std::int32_t WallClockSeconds();
