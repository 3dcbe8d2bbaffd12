/*
 * Turns GRP map text into a JSON array of the maps of one airport. ParseGrpMaps cuts the text into
 * lines and feeds them in file order to GrpParser, which gathers points and turns them into
 * features when a line of another kind arrives. Colour, width and dash are parser state that lasts
 * until changed, so pending points must be flushed before a keyword changes it. Finish comes last,
 * because the final map has no MAP line after it to close it.
 */
#include "groundmap/grp_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "groundmap/grp_text.h"
#include "groundmap/polyline.h"
#include "util/text.h"

using nlohmann::json;

namespace {

constexpr double kDefaultWidth = 1.5;
constexpr double kRunJoinDegrees = 1e-9;
constexpr std::size_t kLabelBytes = 40;
constexpr std::size_t kLinesBetweenStopChecks = 4096;

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// `key` upper-cased equals `word` (an upper-case ASCII word).
bool KeyIs(std::string_view key, std::string_view word) {
  if (key.size() != word.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != word[i]) return false;
  }
  return true;
}

// Only `text` is upper-cased, so `what` must be upper case already, which includes `icao_`. An
// empty `what` is found in every text.
bool UpperContains(std::string_view text, std::string_view what) {
  return UpperAscii(text).find(what) != std::string::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class GrpParser {
 public:
  GrpParser(const std::string& icao, const SectorShapeMaps& shapes, double lat0, double lon0,
            const std::atomic<bool>* stop)
      : icao_(icao), shapes_(shapes), lat0_(lat0), lon0_(lon0), stop_(stop) {}

  void Line(std::string_view raw) {
    const std::string_view line = TrimView(raw);
    // Blank and comment lines return before Keyword, so they do not end a pending shape.
    if (line.empty() || line.substr(0, 2) == "//") return;
    const char first = line[0];
    // The digit test keeps keywords such as STYLE off this path. A line that passes but yields no
    // point goes on to Keyword, where it matches nothing yet still ends the pending shapes.
    if ((first == 'N' || first == 'S' || first == 'n' || first == 's') && line.size() > 1 && IsDigit(line[1])) {
      // Outside an accepting map a point is dropped anyway, and such a line
      // is no keyword the parser knows: nothing to do.
      if (!Accepting()) return;
      if (BareCoordinate(line)) return;
    }
    Keyword(line);
  }

  json Finish() {
    CloseMap();
    return std::move(maps_);
  }

 private:
  // Features are kept only while a map is open, belongs to the airport and
  // is no route map. Every change of that state comes with a keyword line
  // that flushes the pending points first, so while it is false the points
  // of COORD, LINE and bare lines could never be drawn and are not read.
  bool Accepting() const { return open_ && relevant_ && !isRoute_; }

  json Points(const LatLonLine& points) const { return EncodePolylinePoints(points, lat0_, lon0_, stop_); }

  void AddFeature(json feature) {
    if (Accepting()) map_["feats"].push_back(std::move(feature));
  }

  static void AddDash(json& feature, const std::string& dash) {
    if (!dash.empty()) feature["dash"] = dash;
  }

  const std::string& FillOrColour() const { return fill_.empty() ? colour_ : fill_; }

  // Points of COORD lines and bare lines share coordList_. It is cleared even when nothing is
  // drawn (a single point, type "none"), so no point leaks into the next shape. "region" gives a
  // filled "poly", "polygon" a "poly" with `fill` false.
  void FlushCoords() {
    if (Accepting() && coordList_.size() >= 2 && coordType_ != "none") {
      json feature = {{"t", coordType_ == "polyline" ? "pl" : "poly"},
                      {"fill", coordType_ == "region"},
                      {"pts", Points(coordList_)},
                      {"color", colour_},
                      {"fillColor", FillOrColour()},
                      {"w", width_}};
      AddDash(feature, dash_);
      AddFeature(std::move(feature));
    }
    coordList_.clear();
  }

  void FlushLineRun() {
    if (Accepting() && lineRun_.size() >= 2) {
      json feature = {{"t", "pl"}, {"pts", Points(lineRun_)}, {"color", runColour_}, {"w", runWidth_}};
      AddDash(feature, runDash_);
      AddFeature(std::move(feature));
    }
    lineRun_.clear();
  }

  // Both flushes come first, since they may add the only feature of the map. The airport and route
  // flags are judged as they stand at the map's end, so a late AIRPORT or FOLDER line can still
  // discard features already collected. Once kMaxGrpMaps maps are kept, later ones are read but
  // dropped. colorDefs_ is not reset: colours defined earlier serve later maps too.
  void CloseMap() {
    FlushCoords();
    FlushLineRun();
    if (open_ && relevant_ && !isRoute_ && !map_["feats"].empty() && maps_.size() < kMaxGrpMaps)
      maps_.push_back(std::move(map_));
    map_ = json();
    open_ = relevant_ = isRoute_ = false;
  }

  // A line such as "N043.06.25.148 W077.41.16.623": true when it gave a point.
  bool BareCoordinate(std::string_view line) {
    const std::size_t separator = line.find_first_of(" :");
    if (separator == std::string_view::npos) return false;
    const std::string_view rest = TrimView(line.substr(separator + 1));
    const std::string_view lonText = rest.substr(0, rest.find_first_of(" :"));
    const GrpCoordinate lat = ParseGrpCoordinate(line.substr(0, separator));
    if (!lat.ok()) return false;
    const GrpCoordinate lon = ParseGrpCoordinate(lonText);
    if (!lon.ok()) return false;
    coordList_.push_back({lat.degrees, lon.degrees});
    return true;
  }

  // Reads fields [from, from + count) as coordinates (trimmed); false when
  // any does not parse.
  static bool ReadCoordinates(const std::vector<std::string_view>& fields, std::size_t count, double* out) {
    // Fields past `count` are ignored. After a false result `out` may be partly filled, so callers
    // must not use it.
    if (fields.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const GrpCoordinate c = ParseGrpCoordinate(TrimView(fields[i]));
      if (!c.ok()) return false;
      out[i] = c.degrees;
    }
    return true;
  }

  void Keyword(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    const bool isCoord = KeyIs(key, "COORD");
    const bool isLine = KeyIs(key, "LINE");
    // Pending shapes are drawn with the style before this line.
    if (!isCoord && !coordList_.empty()) FlushCoords();
    if (!isLine) FlushLineRun();

    if (isCoord) return Coord(value);
    if (isLine) return LineSegment(value);
    if (KeyIs(key, "COLORDEF")) return ColorDef(value);
    if (KeyIs(key, "MAP")) return Map(value);
    if (KeyIs(key, "FOLDER")) return Folder(value);
    if (KeyIs(key, "AIRPORT")) {
      // AIRPORT decides anew each time, so it can take back the relevance a FOLDER line gave.
      // Features met before the map became relevant were not kept and do not come back.
      relevant_ = UpperContains(value, icao_);
      return;
    }
    if (KeyIs(key, "COLOR")) return Color(value);
    if (KeyIs(key, "STYLE")) return Style(value);
    if (KeyIs(key, "COORDTYPE")) return CoordType(value);
    if (KeyIs(key, "TEXT")) return Text(value);
    if (KeyIs(key, "SCTFILEDATA") || KeyIs(key, "SCTFILEDATA/MONO")) return SectorData(value);
  }

  void ColorDef(std::string_view value) {
    const std::vector<std::string_view> f = SplitAtColons(value);
    if (f.size() < 4) return;
    // "Taxi:90:90:90" is stored as "taxi" with "rgb(90,90,90)"; a repeated name replaces the
    // earlier colour. COLOR resolves names when it is read, so a definition must stand before its
    // use.
    colorDefs_[LowerAscii(TrimBlanks(f[0]))] =
        "rgb(" + TrimBlanks(f[1]) + "," + TrimBlanks(f[2]) + "," + TrimBlanks(f[3]) + ")";
  }

  void Map(std::string_view value) {
    // This must run before map_ is overwritten. It also clears the airport and route flags, so a
    // FOLDER or AIRPORT line counts only for the map it follows.
    CloseMap();
    std::string name = TrimBlanks(value);
    if (name.empty()) name = "(unnamed)";
    map_ = {{"folder", ""}, {"name", std::move(name)}, {"feats", json::array()}};
    open_ = true;
    colour_ = "#888";
    fill_.clear();
    width_ = kDefaultWidth;
    dash_.clear();
    coordType_ = "region";
  }

  void Folder(std::string_view value) {
    if (open_) {
      map_["folder"] = TrimBlanks(value);
      isRoute_ = UpperContains(value, "ROUTE");
    }
    // FOLDER can only switch relevance on, so a second folder line does not undo the first;
    // isRoute_, in contrast, follows the latest one.
    if (!relevant_) relevant_ = UpperContains(value, icao_);
  }

  void Color(std::string_view value) {
    const std::vector<std::string_view> f = SplitAtColons(value);
    colour_ = LookupGrpColor(colorDefs_, f[0]);
    fill_ = f.size() > 1 && !TrimView(f[1]).empty() ? LookupGrpColor(colorDefs_, f[1]) : std::string();
  }

  void Style(std::string_view value) {
    const std::vector<std::string_view> f = SplitAtColons(value);
    const std::string s = LowerAscii(TrimBlanks(f[0]));
    // "dash" is matched as a prefix but "dot" as the whole word: "DashDot" gives "6 4", "dot"
    // gives "2 4", other names no dash.
    dash_ = s.rfind("dash", 0) == 0 ? "6 4" : (s == "dot" ? "2 4" : "");
    width_ = kDefaultWidth;
    if (f.size() > 1) {
      // atof needs a terminated copy and returns 0 for unreadable text, so "solid:abc" keeps 1.5
      // while "solid:3" gives 3.
      const double w = std::atof(std::string(f[1]).c_str());
      if (w > 0 && std::isfinite(w)) width_ = w;
    }
  }

  void CoordType(std::string_view value) {
    const std::vector<std::string_view> f = SplitAtColons(value);
    // The type is the second field, as in "x:REGION". A missing or unknown type means "polyline",
    // although a new map starts with "region".
    const std::string type = f.size() > 1 ? UpperAscii(TrimBlanks(f[1])) : std::string();
    if (type == "REGION") coordType_ = "region";
    else if (type == "POLYGON") coordType_ = "polygon";
    else if (type == "NONE") coordType_ = "none";
    else coordType_ = "polyline";
  }

  void Coord(std::string_view value) {
    if (!Accepting()) return;
    double c[2];
    if (ReadCoordinates(SplitAtColons(value), 2, c)) coordList_.push_back({c[0], c[1]});
  }

  void LineSegment(std::string_view value) {
    if (!Accepting()) return;
    double c[4];
    if (!ReadCoordinates(SplitAtColons(value), 4, c)) return;
    // Segments that meet end to start in one style become a single polyline: 1:2:3:4 followed by
    // 3:4:5:6 gives (1,2), (3,4), (5,6). Joining lets the simplification drop middle points, which
    // it cannot do for separate two-point lines. A malformed LINE returns above and leaves the run
    // open for the next one.
    if (!lineRun_.empty() && runColour_ == colour_ && runWidth_ == width_ && runDash_ == dash_ &&
        std::fabs(lineRun_.back().lat - c[0]) < kRunJoinDegrees &&
        std::fabs(lineRun_.back().lon - c[1]) < kRunJoinDegrees) {
      lineRun_.push_back({c[2], c[3]});
      return;
    }
    FlushLineRun();
    runColour_ = colour_;
    runWidth_ = width_;
    runDash_ = dash_;
    lineRun_ = {{c[0], c[1]}, {c[2], c[3]}};
  }

  void Text(std::string_view value) {
    if (!Accepting()) return;
    const std::vector<std::string_view> f = SplitAtColons(value);
    double c[2];
    if (f.size() < 3 || f[2].empty() || !ReadCoordinates(f, 2, c)) return;
    AddFeature({{"t", "tx"},
                {"p", {RoundToMicro(c[0]), RoundToMicro(c[1])}},
                {"label", std::string(f[2].substr(0, kLabelBytes))},
                {"color", colour_}});
  }

  void SectorData(std::string_view value) {
    if (!Accepting()) return;
    // The section is matched in any case but the name exactly: "regions\Apron" looks up "Apron" in
    // shapes_.regions. Each shape stored under the name becomes its own feature; an unknown name
    // draws nothing.
    const std::size_t backslash = value.find('\\');
    if (backslash == std::string_view::npos) return;
    const std::string section = UpperAscii(TrimBlanks(value.substr(0, backslash)));
    const std::string name = TrimBlanks(value.substr(backslash + 1));
    if (section == "GEO") {
      const auto it = shapes_.geo.find(name);
      if (it == shapes_.geo.end()) return;
      for (const LatLonLine& line : it->second) {
        json feature = {{"t", "pl"}, {"pts", Points(line)}, {"color", colour_}, {"w", width_}};
        AddDash(feature, dash_);
        AddFeature(std::move(feature));
      }
    } else if (section == "REGIONS") {
      const auto it = shapes_.regions.find(name);
      if (it == shapes_.regions.end()) return;
      for (const LatLonLine& polygon : it->second) {
        AddFeature({{"t", "poly"},
                    {"fill", true},
                    {"pts", Points(polygon)},
                    {"color", colour_},
                    {"fillColor", FillOrColour()},
                    {"w", 0}});
      }
    }
  }

  const std::string& icao_;
  const SectorShapeMaps& shapes_;
  const double lat0_, lon0_;
  const std::atomic<bool>* stop_;

  GrpColorDefs colorDefs_;
  json map_;
  bool open_ = false, relevant_ = false, isRoute_ = false;
  std::string colour_ = "#888", fill_;
  double width_ = kDefaultWidth;
  std::string dash_, coordType_ = "region";
  LatLonLine coordList_;
  LatLonLine lineRun_;
  std::string runColour_;
  double runWidth_ = kDefaultWidth;
  std::string runDash_;
  json maps_ = json::array();
};

}  // namespace

json ParseGrpMaps(std::string_view text, const std::string& icao, const SectorShapeMaps& shapes, double lat0,
                  double lon0, const std::atomic<bool>* stop) {
  GrpParser parser(icao, shapes, lat0, lon0, stop);
  std::size_t start = 0, lines = 0;
  while (start < text.size()) {
    if (stop && ++lines % kLinesBetweenStopChecks == 0 && stop->load(std::memory_order_relaxed)) break;
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    // A last line without "\n" ends at the text's end; `start` then becomes size + 1 and the loop
    // stops.
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                                  : text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.Line(line);
    start = end + 1;
  }
  return parser.Finish();
}
