/*
 * Keeps the run's record in two files, chat.txt with a tab-separated line for each chat message
 * and host.jsonl with a JSON object on each line, and holds the chat in memory too. Open must
 * succeed first, as it sets the start that times count from. A chat message reaches both files and
 * the memory under one lock, so its order is the same in all three.
 */
#include "sim/recorder.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/real_clock.h"

using nlohmann::json;

namespace {

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

int OpenForWriting(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 && error) *error = "cannot write " + path + " (" + std::strerror(errno) + ")";
  return fd;
}

}  // namespace

// Goes on after a partial write or an interrupting signal, and gives up silently on another error.
// A negative descriptor writes nothing.
void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0 && fd >= 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string EscapeChatField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // The backslash is escaped too, so a typed backslash and "n" stays distinct from a real line
      // break.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

Recorder::~Recorder() {
  if (chatFd_ >= 0) ::close(chatFd_);
  if (eventsFd_ >= 0) ::close(eventsFd_);
}

bool Recorder::Open(const std::string& dir, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  chatFd_ = OpenForWriting(dir + "/chat.txt", error);
  if (chatFd_ < 0) return false;
  eventsFd_ = OpenForWriting(dir + "/host.jsonl", error);
  if (eventsFd_ < 0) return false;
  startNs_ = MonotonicNanoseconds();
  return true;
}

// Takes no lock, so it can be called while the mutex is held.
double Recorder::Now() const {
  return static_cast<double>(MonotonicNanoseconds() - startNs_) / 1e9;
}

void Recorder::Event(const std::string& event, const json& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteEventLocked(event, fields);
}

// The caller must hold the mutex. Chat already does and so cannot go through Event, which would
// lock it a second time.
void Recorder::WriteEventLocked(const std::string& event, const json& fields) {
  // "t" and "event" lead every line, so the record reads well with grep.
  // Texts from the plug-in may be any bytes: invalid UTF-8 is replaced rather
  // than allowed to break the line.
  const std::string body = fields.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string line = "{\"t\":";
  line += FormatSeconds(Now());
  line += ",\"event\":";
  line += json(event).dump();
  // An empty object dumps as the two characters "{}". Otherwise the body's opening brace is
  // dropped and its closing one ends the line: {"bytes":4} adds ,"bytes":4}. So `fields` must be
  // an object.
  if (body.size() > 2) {
    line += ',';
    line.append(body, 1, std::string::npos);
  } else {
    line += '}';
  }
  line += '\n';
  WriteAll(eventsFd_, line.data(), line.size());
}

void Recorder::Chat(const std::string& handler, const std::string& sender, const std::string& text,
                    const bool flags[5]) {
  std::lock_guard<std::mutex> lock(mutex_);
  ChatLine chat;
  chat.t = Now();
  chat.handler = handler;
  chat.sender = sender;
  chat.text = text;
  std::string line = FormatSeconds(chat.t);
  for (const std::string* field : {&handler, &sender}) {
    line += '\t';
    line += EscapeChatField(*field);
  }
  json flagList = json::array();
  for (int i = 0; i < 5; ++i) {
    chat.flags[i] = flags[i];
    line += flags[i] ? "\t1" : "\t0";
    flagList.push_back(flags[i] ? 1 : 0);
  }
  line += '\t';
  line += EscapeChatField(text);
  line += '\n';
  WriteAll(chatFd_, line.data(), line.size());
  // Gets the texts unescaped, since the JSON dump does its own escaping.
  WriteEventLocked("chat", {{"handler", handler}, {"sender", sender}, {"text", text}, {"flags", flagList}});
  chat_.push_back(std::move(chat));
}

// Returns copies, so the caller can read them without the lock while more chat arrives; a start at
// or past the end gives an empty list.
std::vector<ChatLine> Recorder::ChatFrom(std::size_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (from >= chat_.size()) return {};
  return std::vector<ChatLine>(chat_.begin() + static_cast<std::ptrdiff_t>(from), chat_.end());
}

void Recorder::SoundPlayed(const void*, std::size_t size, unsigned flags) {
  Event("sound", {{"bytes", size}, {"flags", flags}});
}

void Recorder::BrowserOpened(const std::string& url) { Event("browser", {{"url", url}}); }
