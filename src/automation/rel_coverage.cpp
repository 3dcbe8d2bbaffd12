/*
 * Compares runway names in two directions: claimed runways against those the entrances name, and
 * entrances against their airport's runway data. Both checks remember what was told in a set the
 * caller owns and passes back at the next call. That set shrinks once a case no longer holds, so a
 * recurrence is reported afresh.
 */
#include "automation/rel_coverage.h"

#include <algorithm>

#include "state/keys.h"
#include "util/text.h"

namespace {

// The designators of a runway name, blanks trimmed: "04/22" gives 04 and
// 22, "09" gives 09.
void AddDesignators(const std::string& name, std::set<std::string>& out) {
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) {
    out.insert(TrimBlanks(name));
    return;
  }
  out.insert(TrimBlanks(std::string_view(name).substr(0, slash)));
  out.insert(TrimBlanks(std::string_view(name).substr(slash + 1)));
}

std::string JoinedRunways(const std::vector<std::string>& runways) {
  std::string text;
  for (const std::string& name : runways) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<std::string> FindUncoveredRelClaims(const std::unordered_map<std::string, bool>& relClaims,
                                                std::size_t anchorCount, const std::vector<RelEntrance>& entrances,
                                                std::set<std::string>& warned) {
  std::vector<std::string> texts;
  // Without anchors every claim would look uncovered; `warned` stays as it was.
  if (anchorCount == 0) return texts;
  std::set<std::string> covered;
  for (const RelEntrance& entrance : entrances) {
    for (const std::string& name : entrance.runways) {
      // The whole name and each half go in, so an entrance on "04/22" covers claims for "04/22",
      // "04" and "22".
      covered.insert(MakeCompositeKey(entrance.airport, name));
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      covered.insert(MakeCompositeKey(entrance.airport, name.substr(0, slash)));
      covered.insert(MakeCompositeKey(entrance.airport, name.substr(slash + 1)));
    }
  }
  // In key order, so several runways are told in a steady order.
  const std::map<std::string, bool> claims(relClaims.begin(), relClaims.end());
  std::set<std::string> uncovered;
  for (const auto& [key, mine] : claims) {
    if (!mine || covered.count(key) || key.find(kKeySeparator) == std::string::npos) continue;
    // Noted before the `warned` test: otherwise the clean-up below would drop a key told earlier,
    // and the text would come back at every second call.
    uncovered.insert(key);
    if (!warned.insert(key).second) continue;
    const KeyParts parts = SplitItemKey(key);
    texts.push_back("REL: no published REL geometry for " + parts.airport + " RWY " + parts.item +
                    " - nothing will light there.");
  }
  std::erase_if(warned, [&](const std::string& key) { return !uncovered.count(key); });
  return texts;
}

std::vector<std::string> DropEntrancesWithoutRunway(std::vector<RelEntrance>& entrances,
                                                    const RunwayNamesByAirport& runways,
                                                    std::set<std::string>& reported) {
  std::vector<std::string> lines;
  std::set<std::string> dropped;
  std::erase_if(entrances, [&](const RelEntrance& entrance) {
    const auto data = runways.find(entrance.airport);
    if (data == runways.end()) return false;
    std::set<std::string> designators;
    for (const std::string& name : data->second) AddDesignators(name, designators);
    // Both sides are split into designators and one in common is enough: an entrance on "04/22" is
    // served by runway data that lists just "22".
    const bool served = std::any_of(entrance.runways.begin(), entrance.runways.end(), [&](const std::string& name) {
      std::set<std::string> own;
      AddDesignators(name, own);
      return std::any_of(own.begin(), own.end(), [&](const std::string& d) { return designators.count(d) > 0; });
    });
    if (served) return false;
    const std::string key = MakeCompositeKey(entrance.airport, entrance.id);
    // Recorded even when already reported, because this set replaces `reported` at the end; a key
    // missing here would be logged again next time.
    dropped.insert(key);
    if (!reported.count(key)) {
      lines.push_back("REL " + entrance.airport + "/" + entrance.id + ": its runways (" +
                      JoinedRunways(entrance.runways) + ") are none of " + entrance.airport +
                      "'s runway data - not switched");
    }
    return true;
  });
  reported = std::move(dropped);
  return lines;
}
