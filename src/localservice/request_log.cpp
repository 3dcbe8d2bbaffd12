/*
 * Keeps requests in a deque ordered by sequence number and fills in each status later. Arrived
 * hands out the number, and Answered uses it to find the record and then writes or counts its line
 * in the file. Lines therefore stand in the order of the answers, though each carries its arrival
 * time. One mutex guards records, file and counts.
 */
#include "localservice/request_log.h"

#include <cstdio>

#include "localservice/api.h"

namespace {
// A long demo must not grow without bound; tests read far fewer.
constexpr std::size_t kMaxRecords = 100000;
// Checked only when a request is answered, so during a quiet spell the counts wait longer.
constexpr double kRepeatsEverySeconds = 30;

std::string Seconds(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", t);
  return text;
}
}  // namespace

RequestLog::RequestLog(const std::string& logFile, bool quietPolls)
    : start_(std::chrono::steady_clock::now()), quietPolls_(quietPolls) {
  if (!logFile.empty()) {
    file_.open(logFile, std::ios::app);
    fileOk_ = file_.is_open();
  }
}

RequestLog::~RequestLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Writes the counts gathered since the last round, which would otherwise be lost.
  if (file_.is_open()) WriteRepeats(SecondsSinceStart());
}

double RequestLog::SecondsSinceStart() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::uint64_t RequestLog::Arrived(const ApiRequest& request) {
  Record record;
  record.t = SecondsSinceStart();
  record.method = request.method;
  record.path = request.path;
  record.query = request.query;
  record.body = request.body;
  record.headers = request.headers;
  std::lock_guard<std::mutex> lock(mutex_);
  // Numbered and appended under one lock, so the numbers in the deque have no gaps; Answered
  // relies on that to compute an index.
  record.seq = nextSeq_++;
  records_.push_back(std::move(record));
  if (records_.size() > kMaxRecords) records_.pop_front();
  return records_.back().seq;
}

void RequestLog::Answered(std::uint64_t seq, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A record already dropped at the limit has a number below the front's; without this test the
  // unsigned subtraction would wrap. With 5 at the front, number 7 is at index 2.
  if (records_.empty() || seq < records_.front().seq) return;
  const std::size_t index = static_cast<std::size_t>(seq - records_.front().seq);
  if (index >= records_.size()) return;
  Record& record = records_[index];
  record.status = status;
  if (!file_.is_open()) return;
  if (quietPolls_ && record.t - repeatsWritten_ >= kRepeatsEverySeconds) WriteRepeats(record.t);
  if (quietPolls_ && record.method == "GET") {
    const std::string key = record.method + ' ' + record.path + ' ' + std::to_string(status);
    // The first answer for a key is written in full and leaves a count of 0. Three equal GETs give
    // one line and later "x2 more since" the second one's time.
    const auto [it, first] = repeats_.try_emplace(key);
    if (!first) {
      if (it->second.count++ == 0) it->second.first = record.t;
      return;
    }
  }
  WriteLine(record);
}

void RequestLog::WriteLine(const Record& record) {
  file_ << Seconds(record.t) << ' ' << record.method << ' ' << record.path
        << (record.query.empty() ? "" : "?") << record.query << ' ' << record.status << '\n';
  file_.flush();
}

void RequestLog::WriteRepeats(double now) {
  repeatsWritten_ = now;
  for (auto& [key, repeats] : repeats_) {
    if (repeats.count == 0) continue;
    file_ << Seconds(now) << ' ' << key << " x" << repeats.count << " more since " << Seconds(repeats.first)
          << '\n';
    // The key stays, so further repeats are counted again instead of being written in full.
    repeats.count = 0;
  }
  file_.flush();
}

nlohmann::json RequestLog::Since(std::uint64_t since) const {
  nlohmann::json list = nlohmann::json::array();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& r : records_) {
    // Numbers start at 1, so 0 asks for every record still kept.
    if (r.seq <= since) continue;
    list.push_back({{"seq", r.seq},
                    {"t", r.t},
                    {"method", r.method},
                    {"path", r.path},
                    {"query", r.query},
                    {"headers", r.headers},
                    {"body", r.body},
                    {"status", r.status}});
  }
  return list;
}
