// Faults a test asks for: the next `count` requests whose method and path
// match a rule get the rule's answer instead of the normal one, or, for a
// rule without a status, are handled as normal and get their real answer
// delayed, trickled or cut short. Thread-safe: its own mutex, never held
// while a request is being answered.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct FaultRule {
  std::string method;  // "" matches every method
  std::string path;    // exact, or a prefix when it ends in '*'
  int count = 1;
  int status = 0;      // 0: the request handled and its real answer sent (after the delay, maybe truncated)
  std::vector<std::pair<std::string, std::string>> headers;
  bool hasBody = false;
  std::string body;
  int delayMs = 0;
  bool drop = false;      // close the connection without an answer
  bool truncate = false;  // promise the whole body, send half, close
  int trickleMs = 0;      // send the body one byte every trickleMs (0: at once)
  std::string bodyContains;  // "" matches every body; else the request body must hold this text
  double share = 1.0;        // each matching request takes the rule with this chance
  std::uint64_t seed = 1;    // of the rule's own random draws, so a run repeats
};

// Reads {"method","path","count","status","headers","body","delayMs","drop",
// "truncate","trickleMs","bodyContains","share","seed"}; a "body" that is not a
// string is sent as compact JSON. False with a message saying what was
// expected where.
bool ParseFaultRule(const nlohmann::json& document, FaultRule& rule, std::string& error);

// Whether `path` is matched by the rule path `pattern`.
bool FaultPathMatches(const std::string& pattern, const std::string& path);

class FaultTable {
 public:
  void Add(FaultRule rule);
  void Clear();
  // The first rule matching the request (method, path, body) that takes it
  // (its share), with its count used up by one (a rule whose count reaches 0
  // is gone); none when no rule takes it.
  std::optional<FaultRule> Take(const std::string& method, const std::string& path, const std::string& body = "");
  nlohmann::json Dump() const;

 private:
  struct Entry {
    FaultRule rule;
    std::uint64_t draw = 0;  // its random state, from rule.seed
  };
  mutable std::mutex mutex_;
  std::vector<Entry> rules_;  // guarded by mutex_
};
