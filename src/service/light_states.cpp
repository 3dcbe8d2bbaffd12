// The light lane's pure pieces: light states read from documents and put
// back together, the words of its log and chat lines, and the failure
// streaks told once.
#include "service/light_delivery.h"

#include <algorithm>
#include <limits>

using nlohmann::json;

// Adds to `entries` rather than replacing them, so a later document wins for a light named twice.
// False, with nothing changed, only when the document is not an object.
bool ReadLightStateEntries(const json& document, LightStateEntries& entries) {
  if (!document.is_object()) return false;
  const auto id = document.find("id");
  if (id != document.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    entries[id->get<std::string>()] = LightStateEntry{document, true};
    return true;
  }
  // An "id" that is empty or not a text does not make a command: it is then read as a member like
  // the others.
  for (const auto& [name, value] : document.items()) entries[name] = LightStateEntry{value, false};
  return true;
}

// Puts all members into one map document, which comes first, and gives each command a document of
// its own. Both follow name order, and no entries give no documents.
std::vector<json> LightStateDocumentsOf(const LightStateEntries& entries) {
  std::vector<json> documents;
  json map = json::object();
  for (const auto& [name, entry] : entries) {
    if (!entry.command) map[name] = entry.value;
  }
  if (!map.empty()) documents.push_back(std::move(map));
  for (const auto& [name, entry] : entries) {
    if (entry.command) documents.push_back(entry.value);
  }
  return documents;
}

std::string DescribeLightKind(const std::string& name) {
  if (name.starts_with("REL-")) return "runway entrance lights";
  if (name.starts_with("LEAD-")) return "lead-on lights";
  if (name.starts_with("THL-")) return "take-off hold lights";
  return "automatic lights";
}

// A 4xx is a refusal except 401, 408 and 429; status 0 and 5xx are not refusals either.
bool IsRefusedPost(int status) { return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429; }

// The first failure opens the streak and returns "", the second returns the text kept from the
// first, and later ones return "" again until End erases the streak.
std::string FailureStreaks::Fail(const std::string& key, const std::string& text, double now) {
  const auto [it, began] = streaks_.try_emplace(key, Streak{text, now, false});
  if (began || it->second.told) return "";
  // The send after the first failure did not mend it either.
  it->second.told = true;
  return it->second.text;
}

// True only if the streak had been told, so an untold one ends without a word.
bool FailureStreaks::End(const std::string& key) {
  const auto it = streaks_.find(key);
  if (it == streaks_.end()) return false;
  const bool told = it->second.told;
  streaks_.erase(it);
  return told;
}

std::vector<std::string> FailureStreaks::Due(double now) {
  std::vector<std::string> texts;
  for (auto& [key, streak] : streaks_) {
    if (streak.told || now < streak.since + kStreakTellAfter) continue;
    // Marked here so that neither Fail nor a later Due tells the same streak again.
    streak.told = true;
    texts.push_back(streak.text);
  }
  return texts;
}

double FailureStreaks::NextDue() const {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& [key, streak] : streaks_) {
    if (!streak.told) next = std::min(next, streak.since + kStreakTellAfter);
  }
  return next;
}

std::string DescribeRefusal(const std::string& kind, const std::string& airport, const std::vector<std::string>& names,
                            const std::string& reason) {
  std::string what;
  // Three take-off hold lights are listed by name, while three lights of another kind become "3
  // lights".
  if (names.size() == 1 || kind == DescribeLightKind("THL-")) {
    for (const std::string& name : names) what += (what.empty() ? "" : ", ") + name;
  } else {
    what = std::to_string(names.size()) + " lights";
  }
  return kind + " at " + airport + ": " + what + " refused by the service (" + reason + ")";
}

// The control character between the parts keeps pairs apart that would read the same when simply
// joined.
std::string LightStreakKey(const std::string& airport, const std::string& kind) { return airport + '\x1f' + kind; }

json SingleLightDocument(const std::string& name, const LightStateEntry& entry) {
  // A command already carries its "id"; a member's value is wrapped in an object under its name.
  return entry.command ? entry.value : json{{name, entry.value}};
}
