// The light palette: colour parsing, entries, the walk of "barColors" and
// "commonColors", lookups with inheritance, and writing back.
#include "config/palette.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Checks the palette in both directions: settings JSON is read into entries with a list of the
// ignored paths, lookups turn the entries into colours and brightness, and PaletteToJson writes
// them back. Most tests give JSON text to Read and then inspect the palette it fills or the paths
// it returns. The parsing tests below use this struct for the expected channels and for whether
// the colour was given as text. No state is shared, as each test builds its own palette.
struct Colour {
  int red, green, blue;
  bool fromText;
};

// Returns the ignored paths and hands over the palette only when a pointer is given. Text that is
// not JSON throws in json::parse and never reaches the list.
std::vector<std::string> Read(const char* settings, LightPalette* palette = nullptr) {
  std::vector<std::string> ignored;
  LightPalette read = ReadPalette(json::parse(settings), ignored);
  if (palette) *palette = read;
  return ignored;
}

// Style and kind must be in the tables: FindPaletteEntry returns null for an unknown kind, and the
// result is dereferenced unchecked.
const PaletteEntry& Entry(const LightPalette& palette, int style, int kind) {
  return *FindPaletteEntry(palette, style, kind);
}

}  // namespace

TEST(ParseColour, AcceptedForms) {
  // Array channels are rounded, halves away from zero, and limited to 0..255: 12.6 gives 13, 254.5
  // gives 255 and -5 gives 0. The last row goes far beyond 32 bits, where a plain cast to int
  // could wrap instead of stopping at the limit.
  struct Case {
    const char* value;
    Colour colour;
  } cases[] = {
      {R"("#ff8000")", {255, 128, 0, true}},
      {R"("ff8000")", {255, 128, 0, true}},
      {R"("#1a2B3c")", {26, 43, 60, true}},
      {"[255.0000001, -3, 300]", {255, 0, 255, false}},
      {"[300, -5, 12.6]", {255, 0, 13, false}},
      {"[0.5, 254.5, -0.5]", {1, 255, 0, false}},
      {"[18446744073709551615, -9223372036854775807, 1e300]", {255, 0, 255, false}},
  };
  for (const Case& c : cases) {
    std::int32_t r = -1, g = -1, b = -1;
    // Starts as the opposite of the expected value, so a parser that never sets the flag fails the
    // test.
    bool text = !c.colour.fromText;
    ASSERT_TRUE(ParseColour(json::parse(c.value), r, g, b, text)) << c.value;
    EXPECT_EQ(r, c.colour.red) << c.value;
    EXPECT_EQ(g, c.colour.green) << c.value;
    EXPECT_EQ(b, c.colour.blue) << c.value;
    EXPECT_EQ(text, c.colour.fromText) << c.value;
  }
}

TEST(ParseColour, RefusedFormsLeaveTheOutputs) {
  for (const char* value : {R"("#fff")", R"("##ff8000")", R"("#ff800g")", R"("#ff80001")", "[1, 2]",
                            R"([1, 2, "3"])", "[1, 2, 3, 4]", "[1, true, 3]", "12", "null",
                            R"({"r": 1})", R"("")"}) {
    // Three different values reveal a partial write: [1, 2, "3"] is refused only because of its
    // third element, after two good ones.
    std::int32_t r = 7, g = 8, b = 9;
    bool text = true;
    EXPECT_FALSE(ParseColour(json::parse(value), r, g, b, text)) << value;
    EXPECT_EQ(r, 7);
    EXPECT_EQ(g, 8);
    EXPECT_EQ(b, 9);
    EXPECT_TRUE(text);
  }
}

TEST(ReadClampedInt, RoundsLimitsAndClamps) {
  struct Case {
    const char* value;
    bool set;
    int result;
  } cases[] = {
      {"5", true, 10},    {"150", true, 100},       {"55.5", true, 56},
      {"55.4", true, 55}, {"-1e300", true, 10},      {"1e300", true, 100},
      {"18446744073709551615", true, 100},           {"null", false, 42},
      {"\"50\"", false, 42}, {"true", false, 42},    {"[50]", false, 42},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ignored;
    // 42 lies inside 10..100 and is no row's clamped result, so finding it again means that the
    // target was not written.
    std::int32_t target = 42;
    EXPECT_EQ(ReadClampedInt(json::parse(c.value), "p", 10, 100, target, ignored), c.set) << c.value;
    EXPECT_EQ(target, c.result) << c.value;
    // Null means "not set" and passes silently, while any other unusable type is noted by its
    // path.
    const bool noted = !c.set && std::string(c.value) != "null";
    EXPECT_EQ(ignored.size(), noted ? 1u : 0u) << c.value;
  }
}

TEST(ReadPalette, EntriesAreReadWithTheirClamps) {
  LightPalette palette;
  const auto ignored = Read(R"({"barColors": {
      "line": {"on": {"color": "#ff8000", "brightness": 5},
               "off": {"color": [1, 2, 3], "brightness": 55.5},
               "noEntry": {"color": null, "brightness": null}},
      "saab": {"glow": {"size": 10, "strength": 150}},
      "hungarian": {"glow": {"strength": 50}}},
    "commonColors": {"thl": {"brightness": 250}}})",
                            &palette);
  EXPECT_TRUE(ignored.empty());
  const PaletteEntry& on = Entry(palette, kStyleLine, kKindOn);
  EXPECT_TRUE(on.hasColour);
  EXPECT_TRUE(on.colourFromText);
  EXPECT_EQ(on.red, 255);
  EXPECT_EQ(on.brightness, 10);
  const PaletteEntry& off = Entry(palette, kStyleLine, kKindOff);
  EXPECT_FALSE(off.colourFromText);
  EXPECT_EQ(off.blue, 3);
  // 55.5 is rounded half up to 56. The line above it, with 5, is raised to the lower limit of 10.
  EXPECT_EQ(off.brightness, 56);
  const PaletteEntry& noEntry = Entry(palette, kStyleLine, kKindNoEntry);
  // Explicit nulls leave the entry unset, just as missing members do, and nothing is noted for
  // them.
  EXPECT_FALSE(noEntry.hasColour);
  EXPECT_FALSE(noEntry.hasBrightness);
  // Glow has limits of its own: a size of 10 is raised to 50, while the strength of 150 is cut to
  // 100.
  EXPECT_EQ(palette.glow[kStyleSaab].size, 50);
  EXPECT_EQ(palette.glow[kStyleSaab].strength, 100);
  EXPECT_EQ(palette.glow[kStyleHungarian].strength, 50);
  // Only the strength was given for this style, so the size keeps its default of 100.
  EXPECT_EQ(palette.glow[kStyleHungarian].size, 100);
  EXPECT_TRUE(Entry(palette, 0, kKindThl).hasBrightness);
  EXPECT_EQ(Entry(palette, 0, kKindThl).brightness, 100);
}

TEST(ReadPalette, UnusableMembersAreNotedByTheirPaths) {
  struct Case {
    const char* settings;
    std::vector<std::string> ignored;
  } cases[] = {
      {R"({"barColors": []})", {"barColors"}},
      {R"({"commonColors": 3})", {"commonColors"}},
      {R"({"barColors": null, "commonColors": null})", {}},
      {R"({"barColors": {"Line": {}, "line": null, "circle": 4}})",
       {"barColors.Line", "barColors.circle"}},
      {R"({"barColors": {"line": {"glow": {"size": 100}, "inop": {}, "on": null}}})",
       {"barColors.line.glow", "barColors.line.inop"}},
      {R"({"barColors": {"saab": {"glow": {"size": "big", "strength": 1, "blur": 2}}}})",
       {"barColors.saab.glow.blur", "barColors.saab.glow.size"}},
      {R"({"barColors": {"saab": {"glow": 3}, "hungarian": {"glow": null}}})",
       {"barColors.saab.glow"}},
      {R"({"commonColors": {"on": {}, "rel": 5, "thl": {"colour": "#000000"}}})",
       {"commonColors.on", "commonColors.rel", "commonColors.thl.colour"}},
      {R"({"barColors": {"circle": {"on": {"color": "#fff", "brightness": "x"}}}})",
       {"barColors.circle.on.brightness", "barColors.circle.on.color"}},
      {R"({"barColors": {"circle": {"on": {"color": [1, 2]}}}})", {"barColors.circle.on.color"}},
  };
  for (const Case& c : cases) {
    // The comparison includes the order, which is alphabetical because nlohmann::json sorts object
    // members: "brightness" is noted before "color" although the text has them the other way
    // round. Names are case-sensitive, and a glow under "line" is ignored because that style has
    // none.
    EXPECT_EQ(Read(c.settings), c.ignored) << c.settings;
  }
}

TEST(ReadPalette, ABadColourStillReadsItsBrightness) {
  LightPalette palette;
  Read(R"({"commonColors": {"inop": {"color": [1, "x", 3], "brightness": 60}}})", &palette);
  // Common entries belong to no style, so the 0 is only a filler for the style argument.
  const PaletteEntry& inop = Entry(palette, 0, kKindInop);
  EXPECT_FALSE(inop.hasColour);
  EXPECT_TRUE(inop.hasBrightness);
  EXPECT_EQ(inop.brightness, 60);
}

TEST(ReadPalette, WithoutTheKeysEveryEntryIsUnset) {
  LightPalette palette;
  EXPECT_TRUE(Read(R"({"barSize": 3})", &palette).empty());
  for (const PaletteEntry& entry : palette.styleEntries) {
    EXPECT_FALSE(entry.hasColour);
    EXPECT_FALSE(entry.hasBrightness);
  }
  for (const PaletteEntry& entry : palette.commonEntries) EXPECT_FALSE(entry.hasColour);
  std::vector<std::string> ignored;
  // A document that is not an object at all is read as one without the keys, with no note and no
  // exception.
  ReadPalette(json::array(), ignored);
  EXPECT_TRUE(ignored.empty());
}

TEST(PaletteLookups, OtherKindsInheritFromOnAndOff) {
  LightPalette palette;
  Read(R"({"barColors": {"line": {"on": {"color": [10, 20, 30], "brightness": 50},
                                  "off": {"color": [1, 1, 1]},
                                  "otherOff": {"color": [9, 9, 9], "brightness": 20}}}})",
       &palette);
  // otherOn has no entry here, so colour and brightness both come from "on". The fallback colour
  // is used only when neither has one, as for the circle style below.
  EXPECT_EQ(GetLightColour(palette, kStyleLine, kKindOtherOn, RGB(1, 2, 3)), RGB(10, 20, 30));
  EXPECT_EQ(GetPaletteBrightness(palette, kStyleLine, kKindOtherOn), 50);
  EXPECT_EQ(GetLightColour(palette, kStyleLine, kKindOtherOff, 0), RGB(9, 9, 9));
  EXPECT_EQ(GetPaletteBrightness(palette, kStyleLine, kKindOtherOff), 20);
  EXPECT_EQ(GetLightColour(palette, kStyleCircle, kKindOtherOn, RGB(1, 2, 3)), RGB(1, 2, 3));
  // The lit colour is the colour scaled by its brightness: 10, 20, 30 at 50 percent gives 5, 10,
  // 15.
  EXPECT_EQ(GetLitColour(palette, kStyleLine, kKindOn, 0), RGB(5, 10, 15));
  // Unclaimed does not inherit from "on": its brightness is the default 100, not the 50 set above.
  EXPECT_EQ(GetPaletteBrightness(palette, kStyleLine, kKindUnclaimed), 100);
}

TEST(PaletteLookups, StylesOutsideTheTableReadCircleAndKindsOutsideFindNothing) {
  LightPalette palette;
  Read(R"({"barColors": {"circle": {"noEntry": {"color": [7, 7, 7]}}}})", &palette);
  // An unknown style, too high or negative, falls back to circle, but an unknown kind has no entry
  // and yields the caller's fallback colour.
  EXPECT_EQ(GetLightColour(palette, 9, kKindNoEntry, 0), RGB(7, 7, 7));
  EXPECT_EQ(GetLightColour(palette, -1, kKindNoEntry, 0), RGB(7, 7, 7));
  EXPECT_EQ(FindPaletteEntry(palette, 1, 11), nullptr);
  EXPECT_EQ(FindPaletteEntry(palette, 1, -1), nullptr);
  EXPECT_EQ(GetLightColour(palette, 1, 11, RGB(4, 5, 6)), RGB(4, 5, 6));
}

TEST(PaletteLookups, DimColourTruncatesEachChannel) {
  // 235 * 55 / 100 is 129.25, and the fraction is dropped.
  EXPECT_EQ(DimColour(RGB(235, 40, 40), 55), RGB(129, 22, 22));
  // The bits above the three channels are cleared even at 100 percent, so the result compares
  // equal to a plain RGB value.
  EXPECT_EQ(DimColour(RGB(255, 255, 255) | 0xFF000000u, 100), RGB(255, 255, 255));
  EXPECT_EQ(DimColour(RGB(200, 100, 50), 10), RGB(20, 10, 5));
}

TEST(FindLightKind, SearchesOnlyItsRange) {
  // The end of the range is excluded: 0 to 5 are the kinds of a style and 6 to 10 the common ones,
  // so a name from the other group gives -1.
  EXPECT_EQ(FindLightKind("on", 0, 6), kKindOn);
  EXPECT_EQ(FindLightKind("noEntry", 0, 6), kKindNoEntry);
  EXPECT_EQ(FindLightKind("inop", 0, 6), -1);
  EXPECT_EQ(FindLightKind("on", 6, 11), -1);
  EXPECT_EQ(FindLightKind("thl", 6, 11), kKindThl);
  EXPECT_EQ(FindLightKind("ON", 0, 11), -1);
}

TEST(PaletteToJson, WritesColoursInTheirOwnFormAndReadsBackTheSame) {
  LightPalette palette;
  Read(R"({"barColors": {"line": {"on": {"color": "#ff8000"}, "off": {"color": [300, -3, 1]},
                                  "otherOn": {"brightness": 40}}},
          "commonColors": {"rel": {"color": "1a2b3c", "brightness": 30}}})",
       &palette);
  json first = json::object();
  PaletteToJson(first, palette);
  EXPECT_EQ(first["barColors"]["line"]["on"], json::parse(R"({"color": "#FF8000", "brightness": 100})"));
  // The array form is kept, but with the limited values: 300 was stored as 255 and -3 as 0.
  EXPECT_EQ(first["barColors"]["line"]["off"], json::parse(R"({"color": [255, 0, 1], "brightness": 100})"));
  EXPECT_EQ(first["barColors"]["line"]["otherOn"], json::parse(R"({"color": null, "brightness": 40})"));
  // Null keeps the inheritance alive. Written as 100, this brightness would come back as a value
  // of its own and no longer follow "off".
  EXPECT_EQ(first["barColors"]["line"]["otherOff"], json::parse(R"({"color": null, "brightness": null})"));
  EXPECT_EQ(first["commonColors"]["rel"], json::parse(R"({"color": "#1A2B3C", "brightness": 30})"));

  std::vector<std::string> ignored;
  json second = json::object();
  PaletteToJson(second, ReadPalette(first, ignored));
  EXPECT_TRUE(ignored.empty());
  // The documents are compared, not the palettes: the unset brightness of "on" is written as 100
  // and is therefore set after reading back.
  EXPECT_EQ(second, first);
}

TEST(PaletteToJson, DefaultPaletteLayout) {
  json doc = json::object();
  PaletteToJson(doc, LightPalette{});
  ASSERT_EQ(doc["barColors"].size(), 7u);
  for (const auto& [style, entries] : doc["barColors"].items()) {
    const bool glows = style == "hungarian" || style == "saab";
    // Six kinds per style, plus the glow object for the two styles that have one.
    EXPECT_EQ(entries.size(), glows ? 7u : 6u) << style;
    EXPECT_EQ(entries.contains("glow"), glows) << style;
    EXPECT_EQ(entries["on"], json::parse(R"({"color": null, "brightness": 100})"));
    EXPECT_EQ(entries["otherOff"], json::parse(R"({"color": null, "brightness": null})"));
  }
  EXPECT_EQ(doc["barColors"]["saab"]["glow"], json::parse(R"({"size": 100, "strength": 100})"));
  EXPECT_EQ(doc["commonColors"].size(), 5u);
  EXPECT_EQ(doc["commonColors"]["ihpOff"], json::parse(R"({"color": null, "brightness": 100})"));
}
