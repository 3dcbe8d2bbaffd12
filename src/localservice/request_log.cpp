#include "localservice/request_log.h"

#include <cstdio>

#include "localservice/api.h"

namespace {
// A long demo must not grow without bound; tests read far fewer.
constexpr std::size_t kMaxRecords = 100000;
}

RequestLog::RequestLog(const std::string& logFile) : start_(std::chrono::steady_clock::now()) {
  if (!logFile.empty()) {
    file_.open(logFile, std::ios::app);
    fileOk_ = file_.is_open();
  }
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
  record.seq = nextSeq_++;
  records_.push_back(std::move(record));
  if (records_.size() > kMaxRecords) records_.pop_front();
  return records_.back().seq;
}

void RequestLog::Answered(std::uint64_t seq, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (records_.empty() || seq < records_.front().seq) return;
  const std::size_t index = static_cast<std::size_t>(seq - records_.front().seq);
  if (index >= records_.size()) return;
  Record& record = records_[index];
  record.status = status;
  if (file_.is_open()) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", record.t);
    file_ << t << ' ' << record.method << ' ' << record.path
          << (record.query.empty() ? "" : "?") << record.query << ' ' << status << '\n';
    file_.flush();
  }
}

nlohmann::json RequestLog::Since(std::uint64_t since) const {
  nlohmann::json list = nlohmann::json::array();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& r : records_) {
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
