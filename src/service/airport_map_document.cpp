/*
 * Turns one airport's parsed map document into records appended to the lists of an AirportMapPass.
 * ReadAirportMapDocument notes where the airport's bars begin, and ReadDocument then goes through
 * the document in an order that matters. The INOP keys and the service's view come first, because
 * the item readers look both up by composite key. The holds come before the lead-on lines, which
 * are dropped when their bar is a pure IHP. LVP classes are derived last, once all bars that were
 * read can be compared, and also when reading ends in an exception. A thrown error takes nothing
 * back: records already appended stay in the pass.
 */
#include "service/airport_map_document.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "state/keys.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

// Where a value sits in the document ("holds[3].nodes[1]"); spelt out only
// when reading fails, so a good document costs no text.
struct Where {
  // Both names are borrowed pointers, here to string literals, so building a Where allocates
  // nothing. A negative index or a null member leaves its part out of the text.
  const char* list;
  std::ptrdiff_t item = -1;
  const char* member = nullptr;
  std::ptrdiff_t sub = -1;

  // Keeps the list and item and sets a single member level; on a Where that already has a member,
  // the new one takes its place.
  Where Member(const char* name, std::ptrdiff_t index = -1) const { return {list, item, name, index}; }
  std::string Text() const {
    std::string text = list;
    if (item >= 0) text += "[" + std::to_string(item) + "]";
    if (member) text += std::string(".") + member;
    if (sub >= 0) text += "[" + std::to_string(sub) + "]";
    return text;
  }
};

[[noreturn]] void Fail(const Where& where, const std::string& expected) {
  throw MapDocumentError(where.Text() + ": expected " + expected);
}

// The pointer leads into the document and is valid only while that lives unchanged. A member
// holding JSON null counts as present, so the checked readers below reject it instead of using
// their fallback.
const json* Find(const json& item, const char* key) {
  const auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

// Checked members: absent gives the fallback, a wrong type throws.
std::string Text(const json& item, const char* key, const std::string& fallback, const Where& where) {
  const json* value = Find(item, key);
  if (!value) return fallback;
  if (!value->is_string()) Fail(where.Member(key), "a text");
  return value->get<std::string>();
}

bool Flag(const json& item, const char* key, const Where& where) {
  const json* value = Find(item, key);
  if (!value) return false;
  if (!value->is_boolean()) Fail(where.Member(key), "true or false");
  return value->get<bool>();
}

double Number(const json& item, const char* key, double fallback, const Where& where) {
  const json* value = Find(item, key);
  if (!value) return fallback;
  if (!value->is_number()) Fail(where.Member(key), "a number");
  return value->get<double>();
}

// A number that does not fit the 32-bit field counts as absent.
std::int32_t Int32(const json& item, const char* key, std::int32_t fallback, const Where& where) {
  const json* value = Find(item, key);
  if (!value) return fallback;
  if (!value->is_number()) Fail(where.Member(key), "a number");
  // Unsigned values must be tested first: the library's is_number_integer is also true for them,
  // and reading a huge one as signed would wrap. For example 4294967296 is above 2147483647 and
  // gives the fallback.
  if (value->is_number_unsigned()) {
    const std::uint64_t n = value->get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ? static_cast<std::int32_t>(n)
                                                                                      : fallback;
  }
  if (value->is_number_integer()) {
    const std::int64_t n = value->get<std::int64_t>();
    return n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()
               ? static_cast<std::int32_t>(n)
               : fallback;
  }
  // A whole number written as a fraction is accepted, so 2.0 gives 2 while 2.5 gives the fallback.
  // The range is checked before the cast because casting a double that does not fit is undefined.
  const double d = value->get<double>();
  const bool fits = std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
                    d <= std::numeric_limits<std::int32_t>::max();
  return fits ? static_cast<std::int32_t>(d) : fallback;
}

// Hands back the same reference, so a caller can check and bind in one step.
const json& Object(const json& item, const Where& where) {
  if (!item.is_object()) Fail(where, "an object");
  return item;
}

// A missing list, or one that is not an array, means no runways, but an entry that is not a text
// fails the whole document.
std::vector<std::string> Runways(const json& item, const Where& where) {
  std::vector<std::string> runways;
  const json* list = Find(item, "runways");
  if (!list || !list->is_array()) return runways;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& runway = list->at(i);
    if (!runway.is_string()) Fail(where.Member("runways", static_cast<std::ptrdiff_t>(i)), "a text");
    runways.push_back(runway.get<std::string>());
  }
  return runways;
}

LatLon Point(const json& value, const Where& where) {
  LatLon point;
  if (!ReadLatLon(value, point)) Fail(where, "[lat, lon] or {\"lat\", \"lon\"} with numbers");
  return point;
}

// (entry 0, entry 1) of an array of at least two entries, which must be numbers.
LatLon Pair(const json& value, const Where& where) {
  // Callers check for two entries first; otherwise at() would throw the library's own exception
  // instead of a MapDocumentError naming the place.
  if (!value.at(0).is_number() || !value.at(1).is_number()) Fail(where, "numbers");
  return {value.at(0).get<double>(), value.at(1).get<double>()};
}

bool IsIhpKind(const std::string& kind) { return kind == "bar+ihp" || kind == "ihp"; }

// How many entries of a list of `size` are read under the cap `cap`;
// `cut` is set when some are left out.
std::size_t Capped(std::size_t size, std::size_t cap, bool& cut) {
  // The flag is only ever set, never cleared, so one flag can gather the cuts of several lists of
  // an item. With a cap of 32, 40 points give 32 and set it; 32 points give 32 and leave it alone.
  if (size > cap) cut = true;
  return size < cap ? size : cap;
}

// Keeps the first `cap` points of a list the service's view gave.
void CapPoints(std::vector<LatLon>& points, std::size_t cap, bool& cut) {
  points.resize(Capped(points.size(), cap, cut));
}

// The whole item is read before it is judged complete, so a wrongly typed member throws even in a
// bar that would be dropped for its empty id.
void ReadHold(AirportMapPass& pass, const json& element, const std::string& airport, const Where& where) {
  const json& item = Object(element, where);
  StopBar bar;
  bar.airport = airport;
  bar.id = Text(item, "id", "", where);
  bar.name = CleanServiceText(Text(item, "name", bar.id, where));  // shown in the chat
  const std::string key = MakeCompositeKey(airport, bar.id);
  bool cut = false;
  if (const auto aligned = pass.alignments.idPoints.find(key); aligned != pass.alignments.idPoints.end()) {
    bar.displayPoints = aligned->second;
    CapPoints(bar.displayPoints, kMaxBarPoints, cut);
  }
  bar.face = Number(item, "face", 0.0, where);
  bar.cat23 = Flag(item, "cat23", where);
  bar.catPair = Text(item, "catPair", "", where);
  // The fallback -1 lies outside 0..3 and so marks the class as still to be derived by
  // DeriveLvpClasses.
  bar.lvp = Int32(item, "lvp", -1, where);
  bar.bidi = Flag(item, "bidi", where);
  bar.noentry = Flag(item, "noentry", where);
  bar.type = Text(item, "type", "", where);
  // An unknown kind is no error; the bar is then treated as one without an IHP.
  if (!IsIhpKind(bar.type)) bar.type.clear();
  bar.link = Text(item, "link", "", where);
  // These two members are read leniently: a wrong type or a centre outside 0..1 leaves the
  // record's value as it was instead of throwing. Other kinds of bar do not have them read at all.
  if (IsIhpKind(bar.type)) {
    const json* controllable = Find(item, "ihpControllable");
    bar.ihpControllable = controllable && controllable->is_boolean() && controllable->get<bool>();
    const json* centre = Find(item, "ihpCentre");
    if (centre && centre->is_number()) {
      const double value = centre->get<double>();
      if (value >= 0.0 && value <= 1.0) bar.ihpCentre = value;
    }
  }
  bar.inop = pass.inopKeys.count(key) > 0;
  // A no-entry bar starts lit unless it is out of service.
  if (bar.noentry && !bar.inop) bar.on = bar.serverOn = true;
  bar.runways = Runways(item, where);
  // The point list is required: without it the reading of the whole document ends here, whatever
  // the bar's id.
  const json* nodes = Find(item, "nodes");
  if (!nodes || !nodes->is_array()) Fail(where.Member("nodes"), "a point list");
  // Points past the cap are not looked at, so a malformed one there does not fail the document.
  const std::size_t kept = Capped(nodes->size(), kMaxBarPoints, cut);
  bar.nodes.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    bar.nodes.push_back(Point(nodes->at(i), where.Member("nodes", static_cast<std::ptrdiff_t>(i))));
  }
  // Dropped bars leave before the count, so the cuts reported are those of bars kept. The count's
  // entry is created only on a cut, which keeps airports without cuts out of the map.
  if (bar.id.empty() || bar.nodes.size() < 2) return;
  if (cut) ++pass.pointCuts[airport].bars;
  pass.bars.push_back(std::move(bar));
}

void ReadLeadOn(AirportMapPass& pass, const json& element, const std::string& airport,
                const std::unordered_set<std::string>& ihpOnly, const Where& where) {
  const json& item = Object(element, where);
  LeadOnLine line;
  line.airport = airport;
  line.id = Text(item, "id", "", where);
  line.bar = Text(item, "bar", "", where);
  // Unlike in ReadHold, an unwanted line leaves early and its remaining members are never checked.
  // Only bars of kind "ihp" are in the set, so lines behind a "bar+ihp" are kept.
  if (line.id.empty() || line.bar.empty() || ihpOnly.count(line.bar) || Flag(item, "excl", where)) return;
  if (const json* rwy = Find(item, "rwy"); rwy && rwy->is_string()) line.rwy = rwy->get<std::string>();
  line.note = Text(item, "note", "", where);
  line.lt = Text(item, "lt", "g", where);
  line.def = Flag(item, "def", where);
  line.corr = Number(item, "corr", 0.0, where);
  line.s1 = Number(item, "s1", -1.0, where);
  line.s2 = Number(item, "s2", -1.0, where);
  const std::string key = MakeCompositeKey(airport, line.id);
  // Kept, so the lead-on evaluation can say why the line stays dark.
  line.inop = pass.inopKeys.count(MakeCompositeKey(airport, "LEAD-" + line.id)) > 0;
  bool cut = false;
  if (const json* lights = Find(item, "lights"); lights && lights->is_array()) {
    const std::size_t kept = Capped(lights->size(), kMaxLeadOnLights, cut);
    line.lights.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
      const json& light = lights->at(i);
      const Where at = where.Member("lights", static_cast<std::ptrdiff_t>(i));
      // An entry that is neither an object nor an array of at least two is skipped silently; a
      // pair with something other than numbers throws.
      if (light.is_array() && light.size() >= 2) {
        line.lights.push_back(Pair(light, at));
      } else if (light.is_object()) {
        line.lights.push_back({Number(light, "lat", 0.0, at), Number(light, "lon", 0.0, at)});
      }
    }
  }
  // The service's view is kept beside the map's own lights, with its own s1 and s2, and is capped
  // separately. A line cut in both lists still counts once.
  if (const auto aligned = pass.alignments.leads.find(key); aligned != pass.alignments.leads.end()) {
    line.displayLights = aligned->second.points;
    CapPoints(line.displayLights, kMaxLeadOnLights, cut);
    line.displayS1 = aligned->second.s1;
    line.displayS2 = aligned->second.s2;
  }
  if (cut) ++pass.pointCuts[airport].leadOnLines;
  pass.leadOns.push_back(std::move(line));
}

void ReadLeadOff(AirportMapPass& pass, const json& element, const std::string& airport, const Where& where) {
  const json& item = Object(element, where);
  LeadOffRow row;
  row.airport = airport;
  row.id = Text(item, "id", "", where);
  row.bar = Text(item, "bar", "", where);
  if (const json* rwy = Find(item, "rwy"); rwy && rwy->is_string()) row.rwy = rwy->get<std::string>();
  // A row without an id or a bar is dropped without a trace; the record is moved from, so nothing
  // may use it afterwards.
  if (!row.id.empty() && !row.bar.empty()) pass.leadOffRows.push_back(std::move(row));
}

void ReadRelAnchor(AirportMapPass& pass, const json& element, const std::string& airport, const Where& where) {
  const json& item = Object(element, where);
  RelAnchor anchor;
  anchor.airport = airport;
  anchor.id = Text(item, "id", "", where);
  anchor.name = CleanServiceText(Text(item, "name", anchor.id, where));
  anchor.runways = Runways(item, where);
  bool cut = false;
  if (const json* nodes = Find(item, "nodes"); nodes && nodes->is_array()) {
    const std::size_t kept = Capped(nodes->size(), kMaxRelAnchorPoints, cut);
    for (std::size_t i = 0; i < kept; ++i) {
      anchor.nodes.push_back(Point(nodes->at(i), where.Member("nodes", static_cast<std::ptrdiff_t>(i))));
    }
  }
  // The two lists differ in strictness: an unreadable entry in "nodes" throws, while one in "pts"
  // that is no array of at least two is skipped.
  if (const json* pts = Find(item, "pts"); pts && pts->is_array()) {
    const std::size_t kept = Capped(pts->size(), kMaxRelAnchorPoints, cut);
    for (std::size_t i = 0; i < kept; ++i) {
      const json& point = pts->at(i);
      if (point.is_array() && point.size() >= 2) {
        anchor.pts.push_back(Pair(point, where.Member("pts", static_cast<std::ptrdiff_t>(i))));
      }
    }
  }
  // The prefix keeps an anchor's INOP name apart from a bar with the same id, since both share one
  // key set.
  anchor.inop = pass.inopKeys.count(MakeCompositeKey(airport, "REL-" + anchor.id)) > 0;
  if (anchor.id.empty()) return;
  // Only "nodes" decides this; any number of "pts" does not save the anchor. The id is checked
  // first because the key noted here is built from it.
  if (anchor.nodes.size() < 2) {
    pass.shortRelAnchors.insert(MakeCompositeKey(airport, anchor.id));
    return;
  }
  if (cut) ++pass.pointCuts[airport].relAnchors;
  pass.relAnchors.push_back(std::move(anchor));
}

// Every element of the document's array `key` when it is present and an array.
template <typename ReadOne>
void ForEachItem(const json& document, const char* key, ReadOne&& read) {
  // Lists read this way are optional: absent or of another type, they simply yield no items,
  // whereas "holds" is required.
  const json* items = Find(document, key);
  if (!items || !items->is_array()) return;
  for (std::size_t i = 0; i < items->size(); ++i) read(items->at(i), Where{key, static_cast<std::ptrdiff_t>(i)});
}

void ReadDocument(AirportMapPass& pass, const json& document, const std::string& airport, std::size_t firstBar) {
  const Where top{"airport map"};
  // Called for its check alone, before any member is looked up.
  Object(document, top);
  ReadInopKeys(pass.inopKeys, document, airport);
  ReadEsView(pass.alignments, document, airport);
  if (Flag(document, "lvp", top)) pass.lvpFieldAirports.insert(airport);

  // An empty array is accepted, and the airport then has no bars; a missing one throws before any
  // lead-on, lead-off or REL data is read.
  const json* holds = Find(document, "holds");
  if (!holds || !holds->is_array()) Fail(Where{"holds"}, "an array");
  for (std::size_t i = 0; i < holds->size(); ++i) {
    ReadHold(pass, holds->at(i), airport, Where{"holds", static_cast<std::ptrdiff_t>(i)});
  }

  // Starts at this airport's first bar, because the pass also holds bars of earlier airports whose
  // ids may be the same.
  std::unordered_set<std::string> ihpOnly;
  for (std::size_t i = firstBar; i < pass.bars.size(); ++i) {
    if (pass.bars[i].type == "ihp") ihpOnly.insert(pass.bars[i].id);
  }
  ForEachItem(document, "leadOn", [&](const json& item, const Where& where) {
    ReadLeadOn(pass, item, airport, ihpOnly, where);
  });
  ForEachItem(document, "leadOut",
              [&](const json& item, const Where& where) { ReadLeadOff(pass, item, airport, where); });
  if (const json* listed = Find(document, "leadOff"); listed && listed->is_array()) {
    for (const json& id : *listed) {
      if (id.is_string()) pass.leadOffListed.insert(MakeCompositeKey(airport, id.get<std::string>()));
    }
  }
  // The airport gets an entry as soon as the object is present, even if no row is driven by the
  // panel, so an empty set differs from no entry. With {"A": "panel", "B": "other"} only A is
  // kept.
  if (const json* drivers = Find(document, "leadOffBy"); drivers && drivers->is_object()) {
    std::set<std::string>& panelRows = pass.panelLeadOffRows[airport];
    panelRows.clear();
    for (const auto& [row, driver] : drivers->items()) {
      if (driver.is_string() && driver.get<std::string>() == "panel") {
        panelRows.insert(MakeCompositeKey(airport, row));
      }
    }
  }
  ForEachItem(document, "relAnchors",
              [&](const json& item, const Where& where) { ReadRelAnchor(pass, item, airport, where); });
}

}  // namespace

std::string DescribeMapPointCuts(const std::string& airport, const MapPointCuts& cuts) {
  std::string parts;
  // For 2 bars and 1 anchor the parts become "the first 32 points of 2 stop bars, the first 128
  // points of 1 REL anchor".
  const auto add = [&parts](int count, std::size_t cap, const char* one, const char* many) {
    if (count == 0) return;
    parts += std::string(parts.empty() ? "" : ", ") + "the first " + std::to_string(cap) + " points of " +
             std::to_string(count) + " " + (count == 1 ? one : many);
  };
  add(cuts.bars, kMaxBarPoints, "stop bar", "stop bars");
  add(cuts.leadOnLines, kMaxLeadOnLights, "lead-on line", "lead-on lines");
  add(cuts.relAnchors, kMaxRelAnchorPoints, "REL anchor", "REL anchors");
  return parts.empty() ? parts : "airport map " + airport + ": too many points - kept " + parts;
}

std::set<std::string> AirportInopNames(const AirportMapPass& pass, const std::string& airport) {
  std::set<std::string> names;
  // The separator belongs to the prefix, so an airport code that merely begins like another does
  // not match. What follows it is the bare name.
  const std::string prefix = airport + kKeySeparator;
  for (const std::string& key : pass.inopKeys) {
    if (key.starts_with(prefix)) names.insert(key.substr(prefix.size()));
  }
  return names;
}

void DeriveLvpClasses(std::vector<StopBar>& bars, std::size_t first) {
  // Collected in a loop of its own, because a bar may be named as the pair by one that comes later
  // in the list.
  std::unordered_set<std::string> paired;
  for (std::size_t i = first; i < bars.size(); ++i) {
    if (!bars[i].catPair.empty()) paired.insert(bars[i].catPair);
  }
  for (std::size_t i = first; i < bars.size(); ++i) {
    StopBar& bar = bars[i];
    // A class the document gave is kept. Otherwise, if CAT II/III bar A names B as its pair and B
    // and C are normal bars, A gets 2, B gets 1 and C gets 3.
    if (bar.lvp >= 0 && bar.lvp <= 3) continue;
    if (bar.cat23) {
      bar.lvp = bar.catPair.empty() ? 3 : 2;
    } else {
      bar.lvp = paired.count(bar.id) ? 1 : 3;
    }
  }
}

void ReadAirportMapDocument(AirportMapPass& pass, const nlohmann::json& document, const std::string& airport) {
  // Taken before anything is appended, so the derivation touches only this airport's bars and
  // pairs are never matched across airports.
  const std::size_t firstBar = pass.bars.size();
  try {
    ReadDocument(pass, document, airport, firstBar);
  } catch (...) {
    // The bars read before the failure stay in the pass, and without this step those lacking a
    // class would keep a value outside 0..3. The exception then goes on to the caller unchanged.
    DeriveLvpClasses(pass.bars, firstBar);
    throw;
  }
  DeriveLvpClasses(pass.bars, firstBar);
}
