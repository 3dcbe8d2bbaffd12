// Every request the service received (test controls excepted), numbered in
// arrival order, for tests to read back; optionally also one line per
// request in a log file. Thread-safe: its own mutex, never held while a
// request is being answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

struct ApiRequest;

class RequestLog {
 public:
  // `logFile` empty: no file. `quietPolls`: in the file, a GET whose method,
  // path and status were already written is counted, and the counts are
  // written every 30 s and at the end (the records keep every request).
  explicit RequestLog(const std::string& logFile, bool quietPolls = false);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // False when the log file was asked for and cannot be opened.
  bool fileOk() const { return fileOk_; }

  // Seconds since the service started.
  double SecondsSinceStart() const;

  // Records an arriving request with status 0; returns its sequence number.
  std::uint64_t Arrived(const ApiRequest& request);

  // Records the status the request was answered with (0: dropped unanswered).
  void Answered(std::uint64_t seq, int status);

  // Every record with a sequence number above `since`, oldest first:
  // {"seq","t","method","path","query","headers","body","status"}.
  nlohmann::json Since(std::uint64_t since) const;

 private:
  struct Record {
    std::uint64_t seq = 0;
    double t = 0;
    std::string method, path, query, body;
    std::map<std::string, std::string> headers;
    int status = 0;
  };

  struct Repeats {
    std::uint64_t count = 0;
    double first = 0;
  };

  // Caller holds mutex_.
  void WriteLine(const Record& record);
  void WriteRepeats(double now);

  const std::chrono::steady_clock::time_point start_;
  const bool quietPolls_;
  mutable std::mutex mutex_;
  std::deque<Record> records_;  // guarded by mutex_
  std::uint64_t nextSeq_ = 1;   // guarded by mutex_
  std::ofstream file_;          // guarded by mutex_
  bool fileOk_ = true;
  std::map<std::string, Repeats> repeats_;  // "GET path status" already written; guarded by mutex_
  double repeatsWritten_ = 0;               // guarded by mutex_
};
