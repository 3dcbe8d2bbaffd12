// Table installation of light_status.h: an airport's records replaced as one
// block, and freshly loaded maps keeping the light state of airports that got
// no fresh document.
#include <unordered_map>

#include "state/keys.h"
#include "state/light_status.h"

namespace {

// With records A1 B1 A2 C1 and a fresh A3 for airport A, the result is A3 B1 C1: A1 marks where
// the block goes in, and A2 is only left out. An empty block removes the airport's records and
// leaves the order of the others alone.
template <typename Record>
void ReplaceAirportBlock(std::vector<Record>& table, const std::string& airport, std::vector<Record> fresh) {
  std::vector<Record> rebuilt;
  rebuilt.reserve(table.size() + fresh.size());
  bool placed = false;
  for (Record& record : table) {
    if (record.airport != airport) {
      rebuilt.push_back(std::move(record));
      continue;
    }
    if (!placed) {
      for (Record& f : fresh) rebuilt.push_back(std::move(f));
      placed = true;
    }
  }
  if (!placed) {
    for (Record& f : fresh) rebuilt.push_back(std::move(f));
  }
  table = std::move(rebuilt);
}

// The records of `airport` in `table` are `block`, side by side and in order.
template <typename Record>
bool HoldsAirportBlock(const std::vector<Record>& table, const std::string& airport, const std::vector<Record>& block) {
  // A record of another airport after the first match sets `ended`, and it stays set because
  // `seen` never falls. For the block A1 A2, a table A1 B1 A2 therefore fails at A2, although both
  // records are there.
  std::size_t seen = 0;
  bool ended = false;
  for (const Record& record : table) {
    if (record.airport != airport) {
      ended = seen > 0;
      continue;
    }
    // The size test comes before the index, so a table with more records of the airport than the
    // block never reads past its end.
    if (ended || seen == block.size() || !(record == block[seen])) return false;
    ++seen;
  }
  // Catches a table that ran out before the block did. An empty block matches a table without the
  // airport.
  return seen == block.size();
}

// Two spellings that NormalizeIcao maps to one code share a key, so an old record is still found
// when the new map spells its airport differently. The id must match exactly.
std::string MergeKey(const std::string& airport, const std::string& id) {
  return MakeCompositeKey(NormalizeIcao(airport), id);
}

std::set<std::string> NormalizedCodes(const std::set<std::string>& codes) {
  std::set<std::string> normalized;
  for (const std::string& code : codes) normalized.insert(NormalizeIcao(code));
  return normalized;
}

// Filled by position in MergeBarStates, so the order of the fields here must match the initialiser
// there.
struct OldBarLight {
  bool on, inop, ihpLit;
  std::int32_t ihpState;
  bool serverIhpLit;
  std::int32_t serverIhpState;
  bool serverOn;
};

struct OldAnchorLight {
  bool lit, inop;
};

}  // namespace

void ReplaceAirportBars(std::vector<StopBar>& table, const std::string& airport, std::vector<StopBar> newBars) {
  ReplaceAirportBlock(table, airport, std::move(newBars));
}

void ReplaceAirportBars(StampedTable<StopBar>& table, const std::string& airport, std::vector<StopBar> newBars) {
  // Compared through Read() first, so Edit() is reached only when something differs; that is what
  // leaves the stamp alone for an equal block.
  if (HoldsAirportBlock(table.Read(), airport, newBars)) return;
  ReplaceAirportBlock(table.Edit(), airport, std::move(newBars));
}

void ReplaceAirportRelAnchors(std::vector<RelAnchor>& table, const std::string& airport,
                              std::vector<RelAnchor> newAnchors) {
  ReplaceAirportBlock(table, airport, std::move(newAnchors));
}

void MergeBarStates(std::vector<StopBar>& newBars, const std::vector<StopBar>& oldBars,
                    const std::set<std::string>& applied) {
  std::unordered_map<std::string, OldBarLight> old;
  old.reserve(oldBars.size());
  for (const StopBar& b : oldBars) {
    // When two old records share a key, the later one wins.
    old[MergeKey(b.airport, b.id)] = {b.on,           b.inop,           b.ihpLit, b.ihpState,
                                      b.serverIhpLit, b.serverIhpState, b.serverOn};
  }
  const std::set<std::string> fresh = NormalizedCodes(applied);
  for (StopBar& bar : newBars) {
    if (fresh.count(NormalizeIcao(bar.airport))) continue;  // the document decided
    auto found = old.find(MergeKey(bar.airport, bar.id));
    const OldBarLight* d = found == old.end() ? nullptr : &found->second;
    // The mark is only ever added here: a bar is INOP afterwards when either record says so.
    if (d && d->inop) bar.inop = true;
    // Tested ahead of the old state and also without an old record, so an INOP bar cannot inherit
    // a lit state.
    if (bar.inop) {
      bar.on = false;
      bar.serverOn = false;
    } else if (d) {
      // Only `on` is joined from both records; `serverOn` is the old record's alone. A new record
      // that is off, merged with an old one that has `on` true and `serverOn` false, ends up on
      // with `serverOn` still false.
      bar.on = bar.on || d->on;
      bar.serverOn = d->serverOn;
    }
    // These values are carried over for an INOP bar too; only its `ihpLit` is forced dark below.
    // Without an old record the freshly parsed values stand.
    if (d) {
      bar.ihpState = d->ihpState;
      bar.serverIhpLit = d->serverIhpLit;
      bar.serverIhpState = d->serverIhpState;
    }
    if (bar.inop) {
      bar.ihpLit = false;
    } else if (d) {
      bar.ihpLit = d->ihpLit;
    }
  }
}

// The same rules as for the bars, with one light per anchor: INOP from either record wins and puts
// it out, otherwise lit in either record means lit.
void MergeRelAnchorStates(std::vector<RelAnchor>& newAnchors, const std::vector<RelAnchor>& oldAnchors,
                          const std::set<std::string>& applied) {
  std::unordered_map<std::string, OldAnchorLight> old;
  old.reserve(oldAnchors.size());
  for (const RelAnchor& a : oldAnchors) old[MergeKey(a.airport, a.id)] = {a.lit, a.inop};
  const std::set<std::string> fresh = NormalizedCodes(applied);
  for (RelAnchor& anchor : newAnchors) {
    if (fresh.count(NormalizeIcao(anchor.airport))) continue;
    auto found = old.find(MergeKey(anchor.airport, anchor.id));
    const OldAnchorLight* d = found == old.end() ? nullptr : &found->second;
    if (d && d->inop) anchor.inop = true;
    if (anchor.inop) {
      anchor.lit = false;
    } else if (d) {
      anchor.lit = anchor.lit || d->lit;
    }
  }
}

bool CommitMapData(const LightKeySets& cache, std::vector<StopBar>& newBars, std::vector<RelAnchor>& newAnchors,
                   std::vector<StopBar>& barTable, std::vector<RelAnchor>& relAnchors,
                   std::map<std::string, double>& lightStatusStamps, AvailabilityStore& lightStatusCache,
                   const std::vector<std::string>& airports, const std::vector<std::string>& keepList, double now) {
  // Merging has to come first: it reads the old tables before they are replaced, and without the
  // carried light state the comparison below would see a change wherever a light differs from the
  // parsed map.
  MergeBarStates(newBars, barTable, cache.applied);
  MergeRelAnchorStates(newAnchors, relAnchors, cache.applied);
  for (const std::string& code : airports) {
    UpdateLightStatusNotice(cache, code, lightStatusStamps, lightStatusCache, now);
  }
  RetainListedKeysInStore(lightStatusCache, keepList);
  // One flag covers both tables, so a difference in either installs both. After a true result the
  // caller's two vectors have been moved from.
  const bool changed = newBars != barTable || newAnchors != relAnchors;
  // Equal records stay where they are: a re-read that brought nothing new
  // installs nothing.
  if (changed) {
    barTable = std::move(newBars);
    relAnchors = std::move(newAnchors);
  }
  return changed;
}

void CommitCachedAirportMap(std::map<std::string, AirportMapEntry>& mapCache, const std::string& airport,
                            LightKeySets& statusCache, std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                            std::set<std::string>& keySet) {
  // The marks go even when `mapCache` holds no map for the airport; in that case only the records
  // stay as they were.
  statusCache.documents.erase(airport);
  statusCache.readBegan.erase(airport);
  statusCache.applied.erase(airport);
  statusCache.waiting.erase(airport);
  // The separator is part of the prefix, so a longer code that merely begins with this one keeps
  // its keys. The set is sorted, which puts all matching keys side by side from lower_bound on,
  // and the loop can stop at the first that does not match.
  const std::string prefix = airport + kKeySeparator;
  for (auto it = keySet.lower_bound(prefix); it != keySet.end() && it->compare(0, prefix.size(), prefix) == 0;) {
    it = keySet.erase(it);
  }
  auto entry = mapCache.find(airport);
  if (entry == mapCache.end()) return;
  ReplaceAirportBars(bars, airport, std::move(entry->second.bars));
  ReplaceAirportRelAnchors(anchors, airport, std::move(entry->second.anchors));
  // The entry's vectors were moved out above. Were it kept, a second call would find it and
  // replace the airport's records with whatever the move left.
  mapCache.erase(entry);
}
