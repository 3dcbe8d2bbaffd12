// The GRP map text parser: every line form, the map blocks that belong to an
// airport, and what the document gets of them.
#include <gtest/gtest.h>

#include <string>

#include "groundmap/grp_parser.h"

namespace {

using nlohmann::json;

// Runs map text through the parser for one fixed airport, KROC at 43.1, -77.6, and compares the
// JSON that comes back. Parse gives the list of maps, and Features narrows it to the features of a
// single map. The parser carries state from line to line: the current map and whether it belongs
// to the airport, the colour, the style, the coordinate type and the points gathered so far. Most
// inputs are therefore short sequences in which one line changes what the next ones draw.
json Parse(const std::string& text, const SectorShapeMaps& shapes = {}) {
  return ParseGrpMaps(text, "KROC", shapes, 43.1, -77.6);
}

// The features of the only map the text gives; none when a map without
// features was left out.
json Features(const std::string& text, const SectorShapeMaps& shapes = {}) {
  const json maps = Parse(text, shapes);
  // Cases that draw nothing can then compare with an empty array, although the map itself is
  // missing from the result.
  if (maps.empty()) return json::array();
  // An ASSERT cannot be used here, because it needs a function that returns void.
  EXPECT_EQ(maps.size(), 1u) << maps.dump();
  return maps[0]["feats"];
}

// The folder line makes the map the airport's before anything is drawn, so the lines a test
// appends take effect.
const char* const kHeader = "MAP:ground\nFOLDER:KROC ground\n";

TEST(ParseGrpMaps, ReadsEveryLineFormIntoFeatures) {
  const std::string text =
      "// a comment\n"
      "COLORDEF:Edge:200:180: 0\n"
      "COLORDEF:fillgrey:88:88:92\n"
      "MAP: apron \n"
      "FOLDER:KROC ground\n"
      "COLOR:edge:fillgrey\n"
      "STYLE:dash:2\n"
      "COORDTYPE:X:POLYGON\n"
      "COORD:N043.06.00.000:W077.36.00.000\n"
      "N043.06.36.000 W077.36.00.000\n"
      "  S043.06.36.000:E077.36.36.000  \n"
      "STYLE:solid\n"
      "LINE:43.11:-77.61:43.12:-77.61\n"
      "LINE:43.12:-77.61:43.12:-77.62\n"
      "TEXT:43.1000004:-77.6000006:Hangar 1\n";
  const json expected = json::parse(R"j([
    {"color":"rgb(200,180,0)","dash":"6 4","fill":false,"fillColor":"rgb(88,88,92)",
     "pts":[[43.1,-77.6],[43.11,-77.6],[-43.11,77.61]],"t":"poly","w":2.0},
    {"color":"rgb(200,180,0)","pts":[[43.11,-77.61],[43.12,-77.61],[43.12,-77.62]],"t":"pl","w":1.5},
    {"color":"rgb(200,180,0)","label":"Hangar 1","p":[43.1,-77.600001],"t":"tx"}])j");
  const json maps = Parse(text);
  ASSERT_EQ(maps.size(), 1u) << maps.dump();
  EXPECT_EQ(maps[0]["name"], "apron");
  EXPECT_EQ(maps[0]["folder"], "KROC ground");
  EXPECT_EQ(maps[0]["feats"], expected);
}

// A file saved with CR LF line ends reads as the same file with LF.
TEST(ParseGrpMaps, CarriageReturnsBelongToTheLineEnd) {
  // Nearly every kind of line is here because a carriage return would stick to its last field: a
  // colour number, a type word, a longitude or a label.
  const std::string lf =
      "COLORDEF:edge:1:2:3\nMAP:m\nFOLDER:KROC\nCOLOR:edge\nSTYLE:dot\nCOORDTYPE:X:NONE\nCOORDTYPE:X:REGION\n"
      "COORD:43.1:-77.6\nCOORD:43.11:-77.6\nCOORD:43.11:-77.61\nTEXT:43.1:-77.6:label\n";
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const json features = Features(lf);
  // The LF result is checked in detail first; otherwise two equally empty results would pass the
  // comparison at the end.
  ASSERT_EQ(features.size(), 2u) << features.dump();
  EXPECT_EQ(features[0]["dash"], "2 4");
  EXPECT_EQ(features[0]["color"], "rgb(1,2,3)");
  EXPECT_EQ(features[0]["fill"], true);
  EXPECT_EQ(features[1]["label"], "label");
  EXPECT_EQ(Parse(crlf), Parse(lf));
}

TEST(ParseGrpMaps, CoordinateBlocksFollowTheirType) {
  struct Case {
    const char* name;
    const char* lines;  // after the header
    json types;         // "t" and "fill" of each feature
  } cases[] = {
      {"before any COORDTYPE: a region", "COORD:43.1:-77.6\nCOORD:43.11:-77.6\n", json::parse(R"([["poly",true]])")},
      {"the type is the second field", "COORDTYPE:X:REGION\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n",
       json::parse(R"([["poly",true]])")},
      {"one field is a polyline", "COORDTYPE:REGION\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n",
       json::parse(R"([["pl",false]])")},
      {"polygon", "COORDTYPE:x: polygon \nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", json::parse(R"([["poly",false]])")},
      {"none draws nothing", "COORDTYPE:x:NONE\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", json::array()},
      {"one point draws nothing", "COORD:43.1:-77.6\n", json::array()},
      {"a bad coordinate is skipped", "COORD:43.1:-77.6\nCOORD:43.105:east\nCOORD:43.11:-77.6\n",
       json::parse(R"([["poly",true]])")},
      // A lower-case hemisphere is no coordinate: a keyword line that ends
      // the block before it.
      {"lower-case hemisphere", "COORD:43.1:-77.6\nCOORD:43.11:-77.6\nn43.12 w77.6\nCOORD:43.1:-77.61\nCOORD:43.11:-77.61\n",
       json::parse(R"([["poly",true],["poly",true]])")},
      {"a style line ends a block", "COORD:43.1:-77.6\nCOORD:43.11:-77.6\nSTYLE:solid\nCOORD:43.1:-77.61\nCOORD:43.11:-77.61\n",
       json::parse(R"([["poly",true],["poly",true]])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as an array, not null, so that a case without features equals json::array().
    json types = json::array();
    // A polyline from a coordinate block carries "fill" as well, unlike one joined from LINE
    // segments, so the key can be read for each feature here.
    for (const json& f : Features(std::string(kHeader) + c.lines)) types.push_back({f["t"], f["fill"]});
    EXPECT_EQ(types, c.types);
  }
}

TEST(ParseGrpMaps, LineSegmentsJoinWhileTheyMeetInTheSameStyle) {
  const std::string a = "LINE:43.1:-77.6:43.11:-77.6\n";
  const std::string b = "LINE:43.11:-77.6:43.11:-77.61\n";
  const std::string apart = "LINE:43.12:-77.6:43.12:-77.61\n";
  auto sizes = [](const json& features) {
    std::vector<std::size_t> n;
    for (const json& f : features) n.push_back(f["pts"].size());
    return n;
  };
  using Sizes = std::vector<std::size_t>;
  // The shared point is stored once: 2 + 2 - 1 = 3.
  EXPECT_EQ(sizes(Features(kHeader + a + b)), Sizes{3});
  // The ends still meet, but a COLOR line in between starts a new line, even with a name that no
  // COLORDEF defines.
  EXPECT_EQ(sizes(Features(kHeader + a + "COLOR:x\n" + b)), (Sizes{2, 2}));
  EXPECT_EQ(sizes(Features(kHeader + a + "STYLE:solid:2\n" + b)), (Sizes{2, 2}));
  EXPECT_EQ(sizes(Features(kHeader + a + apart)), (Sizes{2, 2}));
  // A segment with an unreadable coordinate is skipped and does not break the run, so b still
  // joins a.
  EXPECT_EQ(sizes(Features(kHeader + a + "LINE:43.1:-77.6:bad:-77.6\n" + b)), Sizes{3});
}

TEST(ParseGrpMaps, TextLabelsAreCutButNeverChanged) {
  const std::string label45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi";
  ASSERT_EQ(label45.size(), 45u);
  // The literal is split after \xE8 because a hex escape takes in as many hex digits as follow,
  // and the "a" of "ast" is one.
  const json features = Features(std::string(kHeader) + "TEXT:43.1:-77.6:" + label45 + "\n" +
                                 "TEXT:43.1:-77.6: Ko\xB9ice \xE8" "ast\n" + "TEXT:43.1:-77.6:\n" +
                                 "TEXT:43.1:-77.6:a:b\n");
  // Four TEXT lines give three features, as an empty label draws nothing. In the last line the
  // colon ends the label, so "b" is dropped.
  ASSERT_EQ(features.size(), 3u) << features.dump();
  EXPECT_EQ(features[0]["label"], label45.substr(0, 40));
  EXPECT_EQ(features[1]["label"], " Ko\xB9ice \xE8" "ast");  // 8-bit bytes as they are
  EXPECT_EQ(features[2]["label"], "a");
}

TEST(ParseGrpMaps, OnlyTheAirportsOwnMapsCount) {
  struct Case {
    const char* name;
    const char* text;
    // Whether a map counts is decided by its own lines, and a later AIRPORT line overrides the
    // folder. A FOLDER line ahead of MAP has no effect on the map that follows.
    std::vector<std::string> maps;  // names of the maps given
  } cases[] = {
      {"folder names the airport", "MAP:a\nFOLDER:kroc stuff\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {"a"}},
      {"airport line", "MAP:a\nAIRPORT:xx KROC\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {"a"}},
      {"another airport", "MAP:a\nFOLDER:EDDF\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {}},
      {"an airport line may clear it", "MAP:a\nFOLDER:KROC\nAIRPORT:EDDF\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {}},
      {"route maps are dropped", "MAP:a\nFOLDER:KROC routes\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {}},
      {"a map without drawing", "MAP:a\nFOLDER:KROC\n", {}},
      {"a folder before the map", "FOLDER:KROC\nMAP:a\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\n", {}},
      // Points read before the map became the airport's are not drawn.
      {"relevance comes late", "MAP:a\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\nAIRPORT:KROC\nTEXT:43.1:-77.6:x\n", {"a"}},
      {"an unnamed map", "MAP: \nFOLDER:KROC\nTEXT:43.1:-77.6:x\n", {"(unnamed)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const json& map : Parse(c.text)) names.push_back(map["name"]);
    EXPECT_EQ(names, c.maps);
  }
  // The late relevance keeps the text but not the points before it.
  EXPECT_EQ(Parse("MAP:a\nCOORD:43.1:-77.6\nCOORD:43.11:-77.6\nAIRPORT:KROC\nTEXT:43.1:-77.6:x\n")[0]["feats"].size(), 1u);
}

TEST(ParseGrpMaps, KeepsAtMostFourHundredMaps) {
  std::string text;
  // One map more than the limit. Each has a label, because a map without features is left out and
  // would not count.
  for (int i = 1; i <= 401; ++i) text += "MAP:m" + std::to_string(i) + "\nFOLDER:KROC\nTEXT:43.1:-77.6:x\n";
  const json maps = Parse(text);
  ASSERT_EQ(maps.size(), 400u);
  // The first 400 are kept and the surplus one at the end is dropped.
  EXPECT_EQ(maps.back()["name"], "m400");
}

TEST(ParseGrpMaps, SectorFileDataDrawsTheNamedShapes) {
  SectorShapeMaps shapes;
  // Two separate lines under one name, so a single SCTFILEDATA line must give two features.
  shapes.geo["KROC TWY A"] = {{{43.1, -77.6}, {43.11, -77.6}}, {{43.12, -77.6}, {43.13, -77.6}}};
  shapes.regions["KROC APRON"] = {{{43.1, -77.6}, {43.11, -77.6}, {43.11, -77.61}}};
  const json features = Features(std::string(kHeader) +
                                     "COLORDEF:c:1:1:1\nCOLOR:c\nSTYLE:dot:3\n"
                                     "SCTFILEDATA:GEO\\KROC TWY A\n"
                                     "SCTFILEDATA/MONO: regions \\ KROC APRON \n"
                                     "SCTFILEDATA:GEO\\kroc twy a\n"       // names are exact
                                     "SCTFILEDATA:ARTCC\\KROC TWY A\n"     // other sections draw nothing
                                     "SCTFILEDATA:GEO KROC TWY A\n",       // no backslash
                                 shapes);
  // Only the first two SCTFILEDATA lines draw. The second shows that the section word ignores
  // case, that spaces around both parts are trimmed, and that /MONO after the keyword is accepted.
  // GEO lines take the current dash and width; a region is filled with the current colour and has
  // width 0 and no dash.
  EXPECT_EQ(features, json::parse(R"j([
    {"color":"rgb(1,1,1)","dash":"2 4","pts":[[43.1,-77.6],[43.11,-77.6]],"t":"pl","w":3.0},
    {"color":"rgb(1,1,1)","dash":"2 4","pts":[[43.12,-77.6],[43.13,-77.6]],"t":"pl","w":3.0},
    {"color":"rgb(1,1,1)","fill":true,"fillColor":"rgb(1,1,1)","pts":[[43.1,-77.6],[43.11,-77.6],[43.11,-77.61]],
     "t":"poly","w":0}])j"));
}

TEST(ParseGrpMaps, AStopEndsTheWalk) {
  std::string text;
  // 500 maps of 22 lines give 11000 lines: enough maps to reach the limit of 400 without a stop,
  // and a long enough text for the flag to be noticed on the way.
  for (int i = 0; i < 500; ++i) {
    text += "MAP:m\nFOLDER:KROC\n";
    for (int j = 0; j < 20; ++j) text += "TEXT:43.1:-77.6:x\n";
  }
  ASSERT_EQ(Parse(text).size(), 400u);
  const std::atomic<bool> stop{true};
  // The flag is set before the call, yet only an upper bound is checked, so the parser is free in
  // how often it looks at the flag.
  EXPECT_LT(ParseGrpMaps(text, "KROC", {}, 43.1, -77.6, &stop).size(), 400u);
  // Empty text gives an empty array, not null.
  EXPECT_EQ(Parse(""), json::array());
}

}  // namespace
