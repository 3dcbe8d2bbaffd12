/*
 * Writes stamped lines to a size-limited log file, shows chat messages through the host's plug-in
 * object and supplies clock readings. A wanted log line is cleaned if need be and then, under
 * logMutex, appended, held in memory or dropped. HoldLogLinesUntilSettled starts the holding;
 * SettleLogSwitch ends it, writing the held lines if logEnabled is set and discarding them if not,
 * so logEnabled has to be set before that call.
 */
#include "util/log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/sys/clock.h"
#include "util/loaded_plugin.h"
#include "util/paths.h"
#include "util/product.h"
#include "util/service_text.h"

std::mutex logMutex;
std::atomic<bool> logEnabled{false};

namespace {

// True at the start, so lines are held only after HoldLogLinesUntilSettled.
std::atomic<bool> logSwitchSettled{true};
std::atomic<LogLineWatch> lineWatch{nullptr};
std::vector<std::string> heldLogLines;  // guarded by logMutex
std::atomic<std::uintmax_t> rollBytesForTest{0};

std::string FormatUtc(long long epochSeconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &utc);
  return std::string(buffer, n);
}

}  // namespace

std::string FormatLogStamp(long long epochSeconds) {
  return FormatUtc(epochSeconds, "%Y-%m-%d %H:%M:%S UTC");
}

namespace {

// Caller holds logMutex.
void WriteHeldLogLines() {
  std::string text;
  for (const std::string& line : heldLogLines) text += line;
  heldLogLines.clear();
  if (!text.empty()) AppendToRollingLog(ProductLogPath(), text);
}

}  // namespace

namespace {

// `first` runs even when no line is wanted, then without the lock. Otherwise it runs under
// logMutex, so it must not write a log line itself: the mutex is not recursive.
void WriteLine(const std::string& text, const std::function<void()>* first) {
  if (!LogLinesWanted()) {
    if (first) (*first)();
    return;
  }
  // The watch sees the text before cleaning, outside the lock.
  if (const LogLineWatch watch = lineWatch.load()) watch(text);
  // Every line starts with its stamp: a line break that got into the text
  // cannot start a line of its own.
  const std::string shown = NeedsCleaning(text, kLogLineCap) ? CleanServiceText(text, kLogLineCap) : text;
  std::lock_guard<std::mutex> lock(logMutex);
  if (first) (*first)();
  // Stamped under the lock, so the file's stamps never go back.
  std::string line = FormatLogStamp(std::time(nullptr)) + "  " + shown + "\n";
  if (logEnabled.load()) {
    // Held lines are older, so they go to the file ahead of this one.
    WriteHeldLogLines();
    AppendToRollingLog(ProductLogPath(), line);
  } else if (!logSwitchSettled.load() && heldLogLines.size() < kHeldLogLines) {
    heldLogLines.push_back(std::move(line));
  }
}

}  // namespace

bool LogLinesWanted() { return !logSwitchSettled.load() || logEnabled.load(); }

void WriteLogLine(const std::string& text) { WriteLine(text, nullptr); }

void WriteLogLineAfter(const std::string& text, const std::function<void()>& first) { WriteLine(text, &first); }

void SetLogLineWatchForTest(LogLineWatch watch) { lineWatch.store(watch); }

void HoldLogLinesUntilSettled() {
  std::lock_guard<std::mutex> lock(logMutex);
  heldLogLines.clear();
  logSwitchSettled.store(false);
}

void SettleLogSwitch() {
  std::lock_guard<std::mutex> lock(logMutex);
  if (logEnabled.load()) WriteHeldLogLines();
  heldLogLines.clear();
  logSwitchSettled.store(true);
}

std::string ProductLogPath() { return PluginFolder() + "/varnoke.log"; }

void AppendToRollingLog(const std::string& path, const std::string& text) {
  const std::uintmax_t forTest = rollBytesForTest.load();
  const std::uintmax_t rollBytes = forTest > 0 ? forTest : kLogRollBytes;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // With a limit of 100 bytes, 90 in the file and 20 to come, the file is first renamed with ".1"
  // added, replacing the one before. A missing file sets `error` and is created below.
  if (!error && size > 0 && size + text.size() > rollBytes) {
    std::filesystem::rename(path, path + ".1", error);
    // Giving up the text keeps the file from growing past its limit when it cannot be rolled.
    if (error) return;
  }
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void SetLogRollBytesForTest(std::uintmax_t bytes) { rollBytesForTest.store(bytes); }

std::string UtcClockText() { return FormatUtc(std::time(nullptr), "%H:%M:%S"); }

void ShowChatMessage(const std::string& text, bool flash, bool markUnread) {
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (!plugin) return;
  const bool show = flash || markUnread;
  const std::string shown = NeedsCleaning(text, kChatLineCap) ? CleanServiceText(text, kChatLineCap) : text;
  plugin->DisplayUserMessage(pluginName, "", shown.c_str(), show, show, false, flash, false);
}

double NowSeconds() { return static_cast<double>(SteadyNanoseconds()) / 1e9; }

std::int32_t WallClockSeconds() {
  const auto seconds = static_cast<std::int64_t>(std::time(nullptr)) + ClockOffsetForTest() / kNanosecondsPerSecond;
  // Keeps the low 32 bits, so a count past 2147483647 wraps to negative: 2147483648 becomes
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds & 0xFFFFFFFF));
}
