// The light palette: the controller's colour and brightness for every light
// the scope draws, per bar style and light kind, and the glow of the two
// glowing styles. Stored in settings.json under "barColors" and
// "commonColors"; an unset entry leaves the drawing's own colour.
//
// Index:  names | records and globals | lookups | reading | writing
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/gdi/wintypes.h"

// ---------------------------------------------------------------- names

enum BarStyle : int {
  kStyleLine,
  kStyleCircle,
  kStyleScandinavian,
  kStyleBelgian,
  kStyleHungarian,  // glows
  kStyleSaab,       // glows
  kStyleTriangle,
};
inline constexpr int kBarStyleCount = 7;

// Kinds below kFirstCommonKind are set per bar style, the others are shared.
enum LightKind : int {
  kKindOn,         // a lit bar this controller controls or nobody holds
  kKindOff,        // a dark bar of this controller's runway
  kKindUnclaimed,  // a dark bar of a runway nobody holds
  kKindOtherOn,    // lit, runway held by another controller
  kKindOtherOff,   // dark, runway held by another controller
  kKindNoEntry,
  kKindInop,
  kKindIhpOn,
  kKindIhpOff,
  kKindRel,
  kKindThl,
};
inline constexpr int kLightKindCount = 11;
inline constexpr int kFirstCommonKind = kKindInop;

// JSON names by index: "line", "circle", ... and "on", "off", ...
extern const std::array<const char*, kBarStyleCount> kBarStyleNames;
extern const std::array<const char*, kLightKindCount> kLightKindNames;

// The style drawn for a setting: 0..6 as they are, anything else circle.
int DrawnBarStyle(int style);

// ---------------------------------------------------------------- records and globals

// One light's override. red, green and blue are 0..255 and brightness 10..100
// (percent) whenever they are set.
struct PaletteEntry {
  bool hasColour = false;
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  bool colourFromText = false;  // given as six hex digits; written back as text
  bool hasBrightness = false;
  std::int32_t brightness = 100;
};

// The glow of a glowing style, in percent.
struct GlowSetting {
  std::int32_t strength = 100;  // 0..100 when read from the file
  std::int32_t size = 100;      // 50..200 when read from the file
};

// A plain value, copied whole. Entry of style s and kind k < 6 at
// styleEntries[s * 6 + k]; shared kind k at commonEntries[k - 6].
struct LightPalette {
  std::array<PaletteEntry, kBarStyleCount * kFirstCommonKind> styleEntries{};
  std::array<PaletteEntry, kLightKindCount - kFirstCommonKind> commonEntries{};
  std::array<GlowSetting, kBarStyleCount> glow{};
};

// The palette in force; replaced whole by every settings apply, which also
// increments paletteGeneration so screens drop their cached brushes. Both
// guarded by stateMutex.
extern LightPalette lightPalette;
extern std::uint32_t paletteGeneration;

// ---------------------------------------------------------------- lookups (pure)

struct PaletteRgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

// The entry of `kind` for `style` (a style outside 0..6 reads circle), or
// nullptr for a kind outside 0..10.
const PaletteEntry* FindPaletteEntry(const LightPalette& palette, int style, int kind);

// The entry's colour; else, for otherOn and otherOff, the colour of the same
// style's on or off entry; else `fallback`.
PaletteRgb GetPaletteRgb(const LightPalette& palette, int style, int kind, PaletteRgb fallback);

// GetPaletteRgb with a COLORREF fallback, as a COLORREF.
COLORREF GetLightColour(const LightPalette& palette, int style, int kind, COLORREF fallback);

// The entry's brightness; else, for otherOn and otherOff, the same style's on
// or off brightness; else 100.
int GetPaletteBrightness(const LightPalette& palette, int style, int kind);

// GetLightColour dimmed by GetPaletteBrightness.
COLORREF GetLitColour(const LightPalette& palette, int style, int kind, COLORREF fallback);

// Each channel times percent / 100, truncated, low 8 bits kept; fourth byte 0.
COLORREF DimColour(COLORREF colour, int percent);

// ---------------------------------------------------------------- reading (pure)
// Every unusable member is appended to `ignored` by its dotted key path and
// skipped; reading never stops because of one. Out-of-range numbers are
// clamped without a note; null always means "not set" and is never noted.

// The index of the light kind named exactly `name` among first..end-1, or -1.
int FindLightKind(std::string_view name, int first, int end);

// A number: limited to +-1,000,000, rounded half away from zero, lowered to
// `maximum`, then raised to `minimum`, stored in `target`; true. Null: false,
// no note. Anything else: `path` noted, false. `target` changes only on true.
bool ReadClampedInt(const nlohmann::json& value, const std::string& path, int minimum,
                    int maximum, std::int32_t& target, std::vector<std::string>& ignored);

// Reads a colour: an array of exactly three numbers (each limited to -1..256,
// rounded half away from zero, clamped to 0..255; colourFromText false), or a
// text of six hex digits in either case after one optional "#" (true). False,
// outputs untouched, for anything else.
bool ParseColour(const nlohmann::json& value, std::int32_t& red, std::int32_t& green,
                 std::int32_t& blue, bool& colourFromText);

// Fills `entry` from a colour entry object {"color", "brightness"}; see the
// rules above. A colour that does not parse leaves the entry's colour as it
// was, and its brightness is still read.
void ReadColourEntry(const nlohmann::json& value, const std::string& path, PaletteEntry& entry,
                     std::vector<std::string>& ignored);

// A new palette filled from the "barColors" and "commonColors" members of a
// settings object (a default palette when `settings` is not an object).
LightPalette ReadPalette(const nlohmann::json& settings, std::vector<std::string>& ignored);

// ---------------------------------------------------------------- writing (pure)

// {"color": null | "#RRGGBB" | [r, g, b], "brightness": n | null | 100}: an
// unset brightness is written as null when `nullBrightness`, else as 100.
nlohmann::json ColourEntryToJson(const PaletteEntry& entry, bool nullBrightness);

// Sets "barColors" and "commonColors" of `settings` (an object) from
// `palette`. Unset otherOn/otherOff brightness is written as null so those
// kinds keep following on/off after a reload.
void PaletteToJson(nlohmann::json& settings, const LightPalette& palette);
