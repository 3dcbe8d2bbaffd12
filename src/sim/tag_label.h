// An aircraft's tag on the host's radar picture: measured, placed beside
// the aircraft where it covers no other tag or aircraft, and drawn in a box
// that nothing under it shows through (tag_colours.h has the colours).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "sim/tag_colours.h"
#include "sim/tag_items.h"

// One text of a drawn tag and where it stands.
struct DrawnText {
  std::string text;
  COLORREF colour = 0;
  COLORREF background = 0;  // what the text stands on
  RECT area{};              // the text's own box
};

// A drawn tag: its box, its lines (callsign, ground state and speed) and the
// plug-in's items, each with their place on the screen.
struct DrawnTag {
  std::string callsign;
  RECT area{};
  std::vector<DrawnText> lines;
  struct Item {
    int code = 0;
    bool hasColour = false;
    DrawnText text;  // area empty when the text is
  };
  std::vector<Item> items;
};

// One piece of a tag line in one font and colour.
struct TagRun {
  std::string text;
  HFONT font = nullptr;
  COLORREF colour = 0;
  int item = -1;  // the index of the plug-in's item it shows, -1 for the host's own
  SIZE size{};
};

struct TagLayout {
  std::vector<std::vector<TagRun>> lines;
  std::vector<int> lineHeights;
  SIZE box{};  // with the padding
};

// Measures `lines` in `dc`.
TagLayout MeasureTag(HDC dc, std::vector<std::vector<TagRun>> lines);

// The box's top left for the tag of an aircraft at `at`: the first place
// beside it (right above, right below, left above, left below, then further
// up or down) that overlaps nothing in `taken` and lies within `bounds`; the
// first place when none does.
POINT PlaceTag(POINT at, SIZE box, const std::vector<RECT>& taken, RECT bounds);

// Draws the tag with its box's top left at `corner`; where everything went.
DrawnTag DrawTag(HDC dc, POINT corner, const TagLayout& layout, const std::string& callsign,
                 const AircraftTagItems* items);

// The colour a text stands on in a tag: black, unless the text is too dark
// to read on it.
COLORREF TagBackgroundFor(COLORREF text);
