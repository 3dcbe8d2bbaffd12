/*
 * Validates fault rules given as JSON and keeps them in an ordered table from which requests take
 * them. ParseFaultRule fills a rule or reports the first problem it meets, and Add starts the
 * rule's random state from its seed. Take walks the table in order and uses up, by one, the first
 * rule that fits the request and wins its draw. Callers get copies, so nothing refers into the
 * table once the mutex is released.
 */
#include "localservice/faults.h"

#include "localservice/http_text.h"

namespace {

constexpr int kMaxDelayMs = 120000;

// An absent or null member is no error and leaves the default in `value`; both bounds are
// inclusive. The comparison is made in long long, before narrowing, so a count of 4294967297 is
// refused instead of turning into 1.
bool ReadInt(const nlohmann::json& document, const char* key, int low, int high, int& value,
             std::string& error) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return true;
  if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high) {
    error = std::string("fault: \"") + key + "\" must be a whole number from " + std::to_string(low) +
            " to " + std::to_string(high);
    return false;
  }
  value = it->get<int>();
  return true;
}

bool ReadBool(const nlohmann::json& document, const char* key, bool& value, std::string& error) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return true;
  if (!it->is_boolean()) {
    error = std::string("fault: \"") + key + "\" must be true or false";
    return false;
  }
  value = it->get<bool>();
  return true;
}

bool ReadString(const nlohmann::json& document, const char* key, std::string& value,
                std::string& error) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string("fault: \"") + key + "\" must be a string";
    return false;
  }
  value = it->get<std::string>();
  return true;
}

// The next draw in [0, 1) of a rule's own generator (splitmix64).
double NextDraw(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly. Divided by 2^53 the
  // result stays below 1, so rounding can never produce 1.0 itself.
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

}  // namespace

// Members are written to `rule` as they are read, so after a false return it may be half filled
// and should be discarded. Members the document leaves out keep what `rule` held on entry.
bool ParseFaultRule(const nlohmann::json& document, FaultRule& rule, std::string& error) {
  if (!document.is_object()) {
    error = "fault: expected a JSON object";
    return false;
  }
  if (!ReadString(document, "method", rule.method, error) ||
      !ReadString(document, "path", rule.path, error) ||
      !ReadInt(document, "count", 1, 1000000, rule.count, error) ||
      !ReadInt(document, "status", 100, 599, rule.status, error) ||
      !ReadInt(document, "delayMs", 0, kMaxDelayMs, rule.delayMs, error) ||
      !ReadBool(document, "drop", rule.drop, error) ||
      !ReadBool(document, "truncate", rule.truncate, error) ||
      !ReadInt(document, "trickleMs", 0, kMaxDelayMs, rule.trickleMs, error) ||
      !ReadString(document, "bodyContains", rule.bodyContains, error)) {
    return false;
  }
  if (auto share = document.find("share"); share != document.end() && !share->is_null()) {
    if (!share->is_number() || share->get<double>() <= 0.0 || share->get<double>() > 1.0) {
      error = "fault: \"share\" must be a number above 0 and at most 1";
      return false;
    }
    rule.share = share->get<double>();
  }
  if (auto seed = document.find("seed"); seed != document.end() && !seed->is_null()) {
    // The parser stores whole numbers of 0 or more as unsigned, so -1 and 1.5 both fail this one
    // test.
    if (!seed->is_number_unsigned()) {
      error = "fault: \"seed\" must be a whole number of 0 or more";
      return false;
    }
    rule.seed = seed->get<std::uint64_t>();
  }
  if (rule.path.empty() || rule.path.front() != '/') {
    error = "fault: \"path\" must be a path starting with '/' (it may end in '*')";
    return false;
  }
  // Take compares methods exactly, so the rule's is brought into one form here.
  rule.method = UpperCase(rule.method);
  auto headers = document.find("headers");
  if (headers != document.end() && !headers->is_null()) {
    if (!headers->is_object()) {
      error = "fault: \"headers\" must be an object of strings";
      return false;
    }
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) {
        error = "fault: header \"" + name + "\" must be a string";
        return false;
      }
      rule.headers.emplace_back(name, value.get<std::string>());
    }
  }
  auto body = document.find("body");
  if (body != document.end() && !body->is_null()) {
    // Tells an explicit empty body from none at all, which `body` alone could not.
    rule.hasBody = true;
    rule.body = body->is_string() ? body->get<std::string>() : DumpJson(*body);
  }
  return true;
}

bool FaultPathMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

void FaultTable::Add(FaultRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t seed = rule.seed;
  rules_.push_back(Entry{std::move(rule), seed});
}

void FaultTable::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
}

std::optional<FaultRule> FaultTable::Take(const std::string& method, const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    FaultRule& rule = rules_[i].rule;
    if ((!rule.method.empty() && rule.method != method) || !FaultPathMatches(rule.path, path)) continue;
    if (!rule.bodyContains.empty() && body.find(rule.bodyContains) == std::string::npos) continue;
    // Drawn only once the other tests have passed, so requests that do not match leave a seeded
    // rule's sequence where it was. With a share of 0.25, a draw of 0.2 takes the rule and 0.3
    // moves on to the next one; a share of 1 draws nothing.
    if (rule.share < 1.0 && NextDraw(rules_[i].draw) >= rule.share) continue;
    // Copied before the count goes down because erase destroys the entry `rule` refers to. The
    // copy therefore carries the count as it stood before this use.
    FaultRule taken = rule;
    if (--rule.count <= 0) {
      rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return taken;
  }
  return std::nullopt;
}

// "count" is what is left of each rule, not what was asked for; headers, body and seed are not
// listed.
nlohmann::json FaultTable::Dump() const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const Entry& entry : rules_) {
    const FaultRule& r = entry.rule;
    list.push_back({{"method", r.method},
                    {"path", r.path},
                    {"count", r.count},
                    {"status", r.status},
                    {"delayMs", r.delayMs},
                    {"drop", r.drop},
                    {"truncate", r.truncate},
                    {"trickleMs", r.trickleMs},
                    {"bodyContains", r.bodyContains},
                    {"share", r.share}});
  }
  return list;
}

