// The airport-map ("holds") document read into the records of one service
// worker pass: stop bars and IHPs, lead-on lines, lead-off rows and REL
// anchors, with the airport's INOP names, the service's view of the map
// ("esView"), the field's LVP flag, the lead-off rows the service lists and
// those the lighting panel drives. Service worker thread; pure (the pass
// lists are installed later, in one commit).
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/reply_readers.h"
#include "state/records.h"

// The most points an item of a map keeps; real maps stay far below (a stop
// bar has two or three, a lead-on line under twenty lights, a REL anchor a
// dozen points), and a map that repeats its points thousands of times would
// make every redraw of the radar screen crawl.
inline constexpr std::size_t kMaxBarPoints = 32;
inline constexpr std::size_t kMaxLeadOnLights = 256;
inline constexpr std::size_t kMaxRelAnchorPoints = 128;

// How many items of one airport's map lost points to the caps above.
struct MapPointCuts {
  int bars = 0;         // stop bars (their nodes or the service's view of them)
  int leadOnLines = 0;  // lead-on lines (their lights or the service's view)
  int relAnchors = 0;   // REL anchors (nodes or points)
  bool operator==(const MapPointCuts&) const = default;
};

// The log line for an airport's cuts; empty when nothing was cut. Pure.
std::string DescribeMapPointCuts(const std::string& airport, const MapPointCuts& cuts);

// The lists one pass builds, all airports of the pass one after the other.
struct AirportMapPass {
  std::vector<StopBar> bars;
  std::vector<LeadOnLine> leadOns;
  std::vector<LeadOffRow> leadOffRows;
  std::vector<RelAnchor> relAnchors;
  std::set<std::string> leadOffListed;       // key(ICAO, row id) listed in "leadOff"
  std::set<std::string> lvpFieldAirports;    // documents saying "lvp": true
  std::unordered_set<std::string> inopKeys;  // key(ICAO, name): bar and lead-on ids, "REL-" + anchor id
  EsViewTables alignments;                   // the service's view of each map
  // Airports whose document has "leadOffBy": the rows the panel drives there.
  std::map<std::string, std::set<std::string>> panelLeadOffRows;
  // key(ICAO, anchor id) of the REL anchors left out for having fewer than
  // two points: no entrance can be placed from them.
  std::set<std::string> shortRelAnchors;
  std::map<std::string, MapPointCuts> pointCuts;  // airports whose items lost points
};

// A required member missing or a member of the wrong type; says which.
class MapDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends the records of `airport` (the code as the worker lists it, never a
// code from the document) read from `document`. Incomplete items (an empty
// id, fewer than two points, a lead-on line without its bar, an excluded or
// INOP line, a line behind an IHP) are dropped; only REL anchors with too few
// points are named, in `shortRelAnchors`, for the log. An item with more
// points than its cap keeps the first ones (`pointCuts` counts it). A missing required
// member or a wrongly typed one throws MapDocumentError and ends the reading:
// what was appended before stays, and the bars read so far still get their
// LVP class.
void ReadAirportMapDocument(AirportMapPass& pass, const nlohmann::json& document, const std::string& airport);

// The airport's INOP names (bar and lead-on ids, "REL-" + anchor id) among
// the pass's INOP keys.
std::set<std::string> AirportInopNames(const AirportMapPass& pass, const std::string& airport);

// The LVP class of the bars from `first` on: a bar outside 0..3 gets 2 (a
// CAT II/III bar with a pair) or 3 (one without), or, for a normal bar, 1
// when some of these bars names it as its pair, else 3.
void DeriveLvpClasses(std::vector<StopBar>& bars, std::size_t first);
