// The host's record of a run: DIR/chat.txt (one line per chat message) and
// DIR/host.jsonl (one JSON object per event). Safe to call from any thread:
// sounds and browser opens may come from the plug-in's worker threads. Every
// line is written straight to its file, so a crash loses nothing already
// recorded.
#pragma once

#include <cstdint>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sys/system.h"

struct ChatLine {
  double t = 0;  // seconds since the start of the run
  std::string handler;
  std::string sender;
  std::string text;
  bool flags[5] = {};
};

class Recorder : public PlatformRecorder {
 public:
  Recorder() = default;
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates (or empties) DIR/chat.txt and DIR/host.jsonl and starts the run's
  // clock. False with `error` set when they cannot be written.
  bool Open(const std::string& dir, std::string* error);

  // Seconds since Open, on the real clock (never the plug-in's test clock).
  double Now() const;

  // Appends {"t", "event", ...fields} to host.jsonl; `fields` is an object.
  void Event(const std::string& event, const nlohmann::json& fields = nlohmann::json::object());

  // One DisplayUserMessage: a line in chat.txt and a "chat" event.
  void Chat(const std::string& handler, const std::string& sender, const std::string& text,
            const bool flags[5]);

  // The chat lines recorded so far, from index `from` on.
  std::vector<ChatLine> ChatFrom(std::size_t from) const;

  // host.jsonl's descriptor, for the crash handler's last line.
  int EventsDescriptor() const { return eventsFd_; }
  // The start of the run on CLOCK_MONOTONIC, in nanoseconds.
  std::int64_t StartNanoseconds() const { return startNs_; }

  // --- PlatformRecorder ---
  void SoundPlayed(const void* data, std::size_t size, unsigned flags) override;
  void BrowserOpened(const std::string& url) override;

 private:
  void WriteEventLocked(const std::string& event, const nlohmann::json& fields);

  mutable std::mutex mutex_;
  int chatFd_ = -1;
  int eventsFd_ = -1;
  std::int64_t startNs_ = 0;
  std::vector<ChatLine> chat_;
};

// A chat text made safe for one tab-separated line: backslash, tab, line feed
// and carriage return become \\, \t, \n and \r.
std::string EscapeChatField(const std::string& text);

// Writes all of `text` to `fd`, retrying short writes; async-signal-safe.
void WriteAll(int fd, const char* text, std::size_t size);
