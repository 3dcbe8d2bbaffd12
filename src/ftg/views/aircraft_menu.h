// The FTG aircraft menu: the small window of one flight (the menu flight,
// ftgPanelCallsign at ftgPanelIcao, menu_flight.h) that shows where the
// flight stands in its follow-the-greens life and offers exactly the
// commands that make sense there, as command objects "fam" 0x1F id (a few
// list-panel commands whole). Its state lives in menu_flight.h (the flight,
// the anchor), scope/ftg_overlay.h (the open flag), click_again.h (the
// armed second click) and route_builder_state.h (the three lists and their
// scroll): what the drawing reads and the command handlers change. The menu keeps nothing else between passes; each pass
// builds it anew from the flight's facts (BuildFtgAircraftMenu).
//
// Host thread only, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ftg/actions/click_again.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "platform/gdi/wintypes.h"
#include "state/taxi_network.h"

// ---------------------------------------------------------------- the menu as built

inline constexpr COLORREF kMenuWhite = RGB(216, 216, 220);
inline constexpr COLORREF kMenuGrey = RGB(140, 140, 144);
inline constexpr COLORREF kMenuGreen = RGB(70, 200, 130);
inline constexpr COLORREF kMenuAmber = RGB(224, 170, 80);
inline constexpr COLORREF kMenuRed = RGB(224, 90, 90);
inline constexpr COLORREF kMenuMagenta = RGB(230, 130, 245);

// One button of a row. Colour 0 means white.
struct MenuChip {
  std::string id;  // command after "fam" 0x1F; "" for a label that cannot be clicked
  std::string label;
  COLORREF colour = 0;
  bool selected = false;
  bool enabled = true;
};

// One of the three rows (RTE, JOIN, END). Colour 0 means white.
struct MenuRowLine {
  std::string label;
  std::string value;
  COLORREF colour = 0;
  std::vector<MenuChip> chips;
};

// One of the five buttons along the bottom; one that nothing fills stays
// disabled.
struct MenuSlot {
  std::string id;
  std::string label;
  COLORREF colour = 0;
  bool enabled = false;
  bool fullId = false;  // registered as the id itself, not behind "fam" 0x1F
};

// A line of one of the menu's lists ("na": not clickable).
struct MenuListItem {
  std::string id;
  std::string text;
  COLORREF colour = 0;
};

// What the menu shows of its flight.
struct FtgAircraftMenu {
  COLORREF accent = kMenuGrey;
  std::string blocking;  // replaces rows, buttons and lists when not empty
  std::array<MenuRowLine, 3> rows{MenuRowLine{"RTE"}, MenuRowLine{"JOIN"}, MenuRowLine{"END"}};
  std::array<MenuSlot, 5> slots;
  std::string message;  // the state's own message, shown without a note
};

// Everything the menu is built from, gathered for one pass.
struct FtgMenuFacts {
  std::string icao;
  std::string callsign;
  // The service's state (false or empty without one).
  bool requested = false;
  bool active = false;
  std::string by;
  std::string ho;
  bool stopped = false;
  bool disc = false;
  bool orphan = false;
  bool hasRoute = false;
  bool pilotClient = false;
  bool capable = false;
  std::string me;
  // This scope's.
  bool editing = false;       // a preview of this flight is open
  bool hasDraft = false;
  bool draftUnsent = false;
  bool remembered = false;    // a standard route was sent for it (EDIT reopens it)
  bool networkUnavailable = false;
  bool hasStdRoutes = false;  // the screen holds standard routes for this network
  bool suggestJoin = false;
  // Route names for the RTE row ("" none).
  std::string stopRoute;
  std::string sentRoute;
  std::string draftRoute;
  std::string previewRoute;
  bool previewHasEdges = false;
  // The standard route being built for the flight, when editing it.
  bool stdBuild = false;
  std::string stdRouteName;
  bool joinCandidatesHere = false;  // candidates for this flight on this network
  std::size_t joinCount = 0;
  bool firstJoinEmpty = false;
  std::int32_t joinPicked = 0;
  bool viasEmpty = true;
  bool manualJoin = false;
  bool joinChosen = false;
  bool endChosen = false;
  std::size_t holdCount = 0;
  std::int32_t holdIndex = -1;
  bool noHoldCandidates = true;  // no holding point found on the route at all

  bool MineOrFree() const { return by.empty() || by == me; }
  bool HandoffToMe() const { return !ho.empty() && ho == me; }
};

// The menu of a flight with these facts.
FtgAircraftMenu BuildFtgAircraftMenu(const FtgMenuFacts& facts);

// The message line's text and whether it warns: the flight's note wins over
// the state's message (warning when its kind is not 0), and an armed second
// click wins over both ("Click again to ...", a warning), with the flight's
// warning beneath it: what the second click would be given despite.
struct MenuMessage {
  std::string text;
  bool warns = false;
  std::string beneath;  // "" none
  bool textIsNote = false;  // the text is the flight's note, shown whole
};
MenuMessage ResolveMenuMessage(const std::string& stateMessage, const std::string* noteText, std::int32_t noteKind,
                               const std::string& armedCommand);

// ---------------------------------------------------------------- text that fits

// The width of a text in the font at hand, or a negative number when it
// cannot be measured.
using TextMeasure = std::function<int(const std::string&)>;

// The width with 7 px a character when it cannot be measured.
int TextWidth(const TextMeasure& measure, const std::string& text);
// Whether it fits in `width`, with 6 px a character when it cannot be measured.
bool TextFits(const TextMeasure& measure, const std::string& text, int width);

// " +" n for n left out, "" for none.
std::string MoreSuffix(int n);

// The message in at most two lines of `width` px: words while they fit on
// the first, the rest on the second, which ends in "..." when cut.
std::vector<std::string> WrapMenuMessage(const std::string& text, const TextMeasure& measure, int width);

// A flight's note in as many lines of `width` px as it takes, so that it
// reads whole (it may join two remarks, each a warning): words while they
// fit on a line; only a word wider than a line on its own is cut, ending in
// "...".
std::vector<std::string> WrapMenuNote(const std::string& text, const TextMeasure& measure, int width);

// A row's value in `width` px: whole words dropped from its end (" +" and
// their number follow it), then characters (ending in "...") while it does
// not fit.
std::string FitRowValue(const std::string& value, const TextMeasure& measure, int width);

// The first `maxNames` distinct taxiway names of the route on the screen's
// network copy, joined by one blank, stopping once the text reaches
// `maxChars` characters; "" without a network or names.
std::string ScreenRouteNames(const TaxiNetwork* network, const std::vector<std::int32_t>& edges, int maxNames,
                             int maxChars);
