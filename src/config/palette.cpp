/*
 * Reads light colours and brightness from JSON into a LightPalette, answers lookups on it and
 * writes it back to JSON. ReadPalette starts from defaults and passes each member down to
 * ReadStyle, ReadGlow or ReadColourEntry, which collect the paths of unusable members and carry
 * on. Lookups try the light's own entry, then the one it inherits from, then a fallback. Reading,
 * lookup and writing share the same index arithmetic and name tables, so these have to change
 * together.
 */
#include "config/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

using nlohmann::json;

// The order must follow BarStyle, since the position is the style number. The names are the JSON
// keys for both reading and writing, so a renamed style is no longer found in files saved earlier.
const std::array<const char*, kBarStyleCount> kBarStyleNames = {
    "line", "circle", "scandinavian", "belgian", "hungarian", "saab", "triangle"};

// The order must follow LightKind, with the per-style kinds ahead of the shared ones, because
// searches are limited to one part of this table by index.
const std::array<const char*, kLightKindCount> kLightKindNames = {
    "on",      "off",   "unclaimed", "otherOn", "otherOff", "noEntry",
    "inop",    "ihpOn", "ihpOff",    "rel",     "thl"};

LightPalette lightPalette;
std::uint32_t paletteGeneration = 0;

namespace {

// Every style has a glow slot in the palette, but only these two have it read from or written to
// JSON.
bool HasGlow(int style) { return style == kStyleHungarian || style == kStyleSaab; }

int FindBarStyle(std::string_view name) {
  for (int style = 0; style < kBarStyleCount; ++style) {
    if (name == kBarStyleNames[style]) return style;
  }
  return -1;
}

// Styles are stored one after another, six kinds each: style 4, kind 2 is entry 4 * 6 + 2 = 26.
// Nothing is checked here, so both indexes must already be in range.
PaletteEntry& StyleEntry(LightPalette& palette, int style, int kind) {
  return palette.styleEntries[static_cast<size_t>(style * kFirstCommonKind + kind)];
}

// For otherOn and otherOff: the kind they fall back to.
int InheritedKind(int kind) {
  if (kind == kKindOtherOn) return kKindOn;
  if (kind == kKindOtherOff) return kKindOff;
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The inner clamp bounds the number before rounding and the outer one brings the result into a
// byte: 300 becomes 256, then 255, and 127.5 becomes 128. NaN would pass through both clamps into
// the integer cast, so callers reject it first.
std::int32_t RoundedChannel(double x) {
  return static_cast<std::int32_t>(std::clamp(std::round(std::clamp(x, -1.0, 256.0)), 0.0, 255.0));
}

void ReadGlow(const json& value, const std::string& path, GlowSetting& glow,
              std::vector<std::string>& ignored) {
  if (value.is_null()) return;
  if (!value.is_object()) {
    ignored.push_back(path);
    return;
  }
  for (const auto& [name, member] : value.items()) {
    if (name == "strength") {
      ReadClampedInt(member, path + ".strength", 0, 100, glow.strength, ignored);
    } else if (name == "size") {
      ReadClampedInt(member, path + ".size", 50, 200, glow.size, ignored);
    } else {
      ignored.push_back(path + "." + name);
    }
  }
}

void ReadStyle(const json& value, const std::string& path, int style, LightPalette& palette,
               std::vector<std::string>& ignored) {
  for (const auto& [name, member] : value.items()) {
    const std::string subPath = path + "." + name;
    // On a style that does not glow, "glow" goes on to the kind search, matches nothing there and
    // is noted as ignored.
    if (name == "glow" && HasGlow(style)) {
      ReadGlow(member, subPath, palette.glow[static_cast<size_t>(style)], ignored);
      continue;
    }
    // The search ends before the shared kinds, so "rel" inside a bar style is noted instead of
    // being given a per-style entry.
    const int kind = FindLightKind(name, 0, kFirstCommonKind);
    if (kind < 0) {
      ignored.push_back(subPath);
    } else {
      ReadColourEntry(member, subPath, StyleEntry(palette, style, kind), ignored);
    }
  }
}

}  // namespace

int DrawnBarStyle(int style) { return style >= 0 && style < kBarStyleCount ? style : kStyleCircle; }

// ---------------------------------------------------------------- lookups

const PaletteEntry* FindPaletteEntry(const LightPalette& palette, int style, int kind) {
  // This check guards both index calculations below, and also lets callers pass the -1 that
  // InheritedKind returns for a kind without a fallback.
  if (kind < 0 || kind >= kLightKindCount) return nullptr;
  if (kind >= kFirstCommonKind) return &palette.commonEntries[static_cast<size_t>(kind - kFirstCommonKind)];
  return &palette.styleEntries[static_cast<size_t>(DrawnBarStyle(style) * kFirstCommonKind + kind)];
}

PaletteRgb GetPaletteRgb(const LightPalette& palette, int style, int kind, PaletteRgb fallback) {
  // The second pass matters only for otherOn and otherOff; for other kinds it looks up -1 and
  // finds no entry. Colour and brightness fall back separately, so an otherOn entry with just a
  // brightness of 50 takes the colour of the on entry and keeps its own 50.
  for (int k : {kind, InheritedKind(kind)}) {
    const PaletteEntry* entry = FindPaletteEntry(palette, style, k);
    if (entry && entry->hasColour) return {entry->red, entry->green, entry->blue};
  }
  return fallback;
}

COLORREF GetLightColour(const LightPalette& palette, int style, int kind, COLORREF fallback) {
  const PaletteRgb rgb = GetPaletteRgb(
      palette, style, kind, {GetRValue(fallback), GetGValue(fallback), GetBValue(fallback)});
  return RGB(rgb.red, rgb.green, rgb.blue);
}

int GetPaletteBrightness(const LightPalette& palette, int style, int kind) {
  for (int k : {kind, InheritedKind(kind)}) {
    const PaletteEntry* entry = FindPaletteEntry(palette, style, k);
    if (entry && entry->hasBrightness) return entry->brightness;
  }
  return 100;
}

COLORREF GetLitColour(const LightPalette& palette, int style, int kind, COLORREF fallback) {
  return DimColour(GetLightColour(palette, style, kind, fallback),
                   GetPaletteBrightness(palette, style, kind));
}

COLORREF DimColour(COLORREF colour, int percent) {
  // Integer division truncates: channel 255 at 50 percent is 12750 / 100 = 127.
  auto dim = [percent](int channel) { return (channel * percent / 100) & 0xFF; };
  return RGB(dim(GetRValue(colour)), dim(GetGValue(colour)), dim(GetBValue(colour)));
}

// ---------------------------------------------------------------- reading

int FindLightKind(std::string_view name, int first, int end) {
  // Narrowing the range to the table keeps the name index in bounds. An empty range skips the loop
  // and gives -1.
  first = std::max(first, 0);
  end = std::min(end, kLightKindCount);
  for (int kind = first; kind < end; ++kind) {
    if (name == kLightKindNames[static_cast<size_t>(kind)]) return kind;
  }
  return -1;
}

bool ReadClampedInt(const json& value, const std::string& path, int minimum, int maximum,
                    std::int32_t& target, std::vector<std::string>& ignored) {
  if (value.is_null()) return false;
  // NaN counts as a number in the JSON library, and it would pass the clamp and both comparisons
  // below and reach the integer cast.
  if (!value.is_number() || std::isnan(value.get<double>())) {
    ignored.push_back(path);
    return false;
  }
  // Limited before rounding, so no huge number reaches the integer conversion.
  double x = std::round(std::clamp(value.get<double>(), -1e6, 1e6));
  // For a brightness limited to 10..100, 72.5 is stored as 73, 250 as 100 and 5 as 10.
  if (x > maximum) x = maximum;
  if (x < minimum) x = minimum;
  target = static_cast<std::int32_t>(x);
  return true;
}

bool ParseColour(const json& value, std::int32_t& red, std::int32_t& green, std::int32_t& blue,
                 bool& colourFromText) {
  if (value.is_array()) {
    if (value.size() != 3) return false;
    // Channels are collected here first, so a bad third element cannot leave the caller with a
    // half-changed colour.
    std::int32_t channels[3];
    for (size_t i = 0; i < 3; ++i) {
      if (!value[i].is_number() || std::isnan(value[i].get<double>())) return false;
      channels[i] = RoundedChannel(value[i].get<double>());
    }
    red = channels[0];
    green = channels[1];
    blue = channels[2];
    colourFromText = false;
    return true;
  }
  if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    // Only one "#" is removed; a second one is left in the text and fails the length or the digit
    // test.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return false;
    int digits[6];
    for (size_t i = 0; i < 6; ++i) {
      digits[i] = HexDigit(text[i]);
      if (digits[i] < 0) return false;
    }
    // Two digits make a channel: "FF8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0.
    red = digits[0] * 16 + digits[1];
    green = digits[2] * 16 + digits[3];
    blue = digits[4] * 16 + digits[5];
    colourFromText = true;
    return true;
  }
  return false;
}

void ReadColourEntry(const json& value, const std::string& path, PaletteEntry& entry,
                     std::vector<std::string>& ignored) {
  if (value.is_null()) return;
  if (!value.is_object()) {
    ignored.push_back(path);
    return;
  }
  for (const auto& [name, member] : value.items()) {
    if (name == "color") {
      if (member.is_null()) continue;
      if (ParseColour(member, entry.red, entry.green, entry.blue, entry.colourFromText)) {
        entry.hasColour = true;
      } else {
        ignored.push_back(path + ".color");
      }
    } else if (name == "brightness") {
      // The flag takes the reader's result, so null or an unusable value leaves the brightness
      // unset and an otherOn or otherOff entry goes on following on or off.
      entry.hasBrightness =
          ReadClampedInt(member, path + ".brightness", 10, 100, entry.brightness, ignored);
    } else {
      ignored.push_back(path + "." + name);
    }
  }
}

LightPalette ReadPalette(const json& settings, std::vector<std::string>& ignored) {
  // Starting from defaults means a member absent from the document ends up unset; nothing carries
  // over from the palette in force.
  LightPalette palette;
  if (!settings.is_object()) return palette;

  const auto bars = settings.find("barColors");
  if (bars != settings.end() && !bars->is_null()) {
    if (!bars->is_object()) {
      ignored.push_back("barColors");
    } else {
      for (const auto& [name, value] : bars->items()) {
        const std::string path = "barColors." + name;
        const int style = FindBarStyle(name);
        // The name is tested before null, so an unknown style is noted even when its value is
        // null.
        if (style < 0) {
          ignored.push_back(path);
        } else if (value.is_null()) {
          continue;
        } else if (!value.is_object()) {
          ignored.push_back(path);
        } else {
          ReadStyle(value, path, style, palette, ignored);
        }
      }
    }
  }

  const auto common = settings.find("commonColors");
  if (common != settings.end() && !common->is_null()) {
    if (!common->is_object()) {
      ignored.push_back("commonColors");
    } else {
      for (const auto& [name, value] : common->items()) {
        const std::string path = "commonColors." + name;
        const int kind = FindLightKind(name, kFirstCommonKind, kLightKindCount);
        if (kind < 0) {
          ignored.push_back(path);
        } else {
          ReadColourEntry(value, path,
                          palette.commonEntries[static_cast<size_t>(kind - kFirstCommonKind)],
                          ignored);
        }
      }
    }
  }
  return palette;
}

// ---------------------------------------------------------------- writing

json ColourEntryToJson(const PaletteEntry& entry, bool nullBrightness) {
  json out = json::object();
  if (!entry.hasColour) {
    out["color"] = nullptr;
  } else if (entry.colourFromText) {
    // Room for "#", six digits and the terminating NUL. The masks below keep each channel to two
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(entry.red & 0xFF),
                  static_cast<unsigned>(entry.green & 0xFF), static_cast<unsigned>(entry.blue & 0xFF));
    out["color"] = text;
  } else {
    out["color"] = json::array({entry.red, entry.green, entry.blue});
  }
  if (entry.hasBrightness) {
    out["brightness"] = entry.brightness;
  } else if (nullBrightness) {
    out["brightness"] = nullptr;
  } else {
    // An unset brightness already reads as 100 for kinds that inherit nothing, so writing the
    // number does not change what a lookup gives after a reload.
    out["brightness"] = 100;
  }
  return out;
}

void PaletteToJson(json& settings, const LightPalette& palette) {
  json bars = json::object();
  for (int style = 0; style < kBarStyleCount; ++style) {
    json styleObject = json::object();
    for (int kind = 0; kind < kFirstCommonKind; ++kind) {
      const bool inherits = InheritedKind(kind) >= 0;
      styleObject[kLightKindNames[static_cast<size_t>(kind)]] =
          ColourEntryToJson(palette.styleEntries[static_cast<size_t>(style * kFirstCommonKind + kind)],
                            inherits);
    }
    if (HasGlow(style)) {
      const GlowSetting& glow = palette.glow[static_cast<size_t>(style)];
      styleObject["glow"] = {{"strength", glow.strength}, {"size", glow.size}};
    }
    bars[kBarStyleNames[static_cast<size_t>(style)]] = std::move(styleObject);
  }
  json common = json::object();
  for (int kind = kFirstCommonKind; kind < kLightKindCount; ++kind) {
    common[kLightKindNames[static_cast<size_t>(kind)]] = ColourEntryToJson(
        palette.commonEntries[static_cast<size_t>(kind - kFirstCommonKind)], false);
  }
  // Both members are replaced whole, so whatever they held before, unknown names included, is gone
  // from the settings object.
  settings["barColors"] = std::move(bars);
  settings["commonColors"] = std::move(common);
}
