// The rows of a lead-on pick window, rebuilt from the bar's state at every
// draw: notes that say why nothing can be picked, one row per lead-on line
// (marked when picked or lit; "INOP" in the INOP colour, not pickable, when
// out of service), "All lead-ons ON" and "OFF", and the IHP switches of a bar
// with an IHP. Pure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

// A row's id is the command its click sends after the window's prefix;
// kPickRowInert rows cannot be clicked and kPickRowSeparator is a rule. An
// out-of-service line's row sends kPickRowInop and its index: it picks
// nothing and says why.
inline constexpr const char* kPickRowInert = "na";
inline constexpr const char* kPickRowSeparator = "sep";
inline constexpr const char* kPickRowInop = "inop:";

struct PickRow {
  std::string id;
  std::string label;
  bool greyed = false;
  COLORREF colour = 0;  // 0: the panels' text colour
};

// What the rows are built from: the bar as the window sees it.
struct PickWindowBar {
  bool mine = false;             // a runway of the bar is claimed by this controller
  bool noEntry = false;
  bool hasIhp = false;           // its type is neither empty nor "bar"
  bool ihpOnly = false;          // its type is "ihp"
  bool ihpControllable = false;
  std::int32_t ihpState = 0;     // -1 forced off, 0 automatic, +1 forced on
  std::vector<LeadOnLine> lines; // the bar's lines in table order
  std::vector<bool> lit;         // per line: shown as lit (BarGeometryForMenu)
  std::vector<bool> inop;        // per line: out of service (IsLeadOnLineInop)
  std::uint32_t picked = 0;      // leadOnPicks of the bar; bit i = line i
  COLORREF inopColour = 0;       // what an out-of-service line's row is written in
};

std::vector<PickRow> BuildPickRows(const PickWindowBar& bar);

// The text colour of a row: its own (the panels' text colour for 0) when it
// can be clicked, else three fifths of it (the panels' grey for 0).
COLORREF PickRowTextColour(const PickRow& row);

// The title of a pick window: the bar's name, " | " and the callsign its
// choice is for, within `room` px as `width` measures a text. The callsign
// is what the title is read for: the name gives way first, cut from its end
// (one character at least) and marked ".."; when even that leaves no room,
// the callsign stands alone, cut from its end to four characters at most.
std::string FitPickWindowTitle(const std::string& name, const std::string& callsign, int room,
                               const std::function<int(const std::string&)>& width);
