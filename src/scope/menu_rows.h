// The rows of the menu panel, rebuilt from a snapshot at every draw: the top
// rows, the five settings sections, the sign-in row and the claims list
// (claims_list.h), with the marks of pinned settings and the scrolling of the
// claims list. Building is pure; drawing is in menu_panel.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "scope/panel_paint.h"
#include "state/lvp.h"
#include "state/records.h"

enum MenuRowKind {
  kMenuPlain = 0,
  kMenuGroupTitle = 1,  // an airport, or "NOT ACTIVE - still held"
  kMenuClaimRow = 2,    // a runway with its BAR, THL and REL boxes
  kMenuNote = 3,
  kMenuColumnHeaders = 4,
  kMenuScrollUp = 5,
  kMenuScrollDown = 6,
  kMenuHeldInactive = 7,  // a claim still held at an airport no longer active
  kMenuSetting = 8,
  kMenuSection = 9,
  kMenuSeparator = 10,
};

// A claim of this controller: its runway's label and its BAR box.
inline constexpr COLORREF kMenuMine = RGB(70, 200, 130);

// One row of the menu panel; `id` is the command its screen object carries
// (empty: not clickable).
struct MenuRow {
  MenuRowKind kind = kMenuPlain;
  std::string id;
  std::string label;
  std::string value;  // right-aligned; after the label for claim rows
  COLORREF colour = kPanelText;
  std::string airport;  // claim rows
  std::string runway;
  bool barMine = false;  // for a section header: the section is open
  bool barOther = false;
  bool thlMine = false;
  bool thlOther = false;
  bool apron = false;
  bool relMine = false;
  bool relOther = false;
  bool pinned = false;  // the row's setting is pinned by the service
};

// What the claims list shows, copied under stateMutex.
struct ClaimsView {
  std::vector<std::string> activeAirports;
  // Active airport -> the distinct runways of its bars (the screen's copy of
  // the bar table), sorted.
  std::map<std::string, std::vector<std::string>> runways;
  std::unordered_map<std::string, bool> barClaims;  // the caller's copy
  std::unordered_map<std::string, bool> thlClaims;
  std::unordered_map<std::string, bool> relClaims;
  std::unordered_map<std::string, std::string> barOwners;
  std::unordered_map<std::string, std::string> thlOwners;
  std::unordered_map<std::string, std::string> relOwners;
  std::vector<ClaimEntry> heldInactive;  // ListMyClaims
  std::set<std::string> expanded;        // expandedClaimAirports
};

// Everything one draw of the menu shows.
struct MenuSnapshot {
  // Top rows.
  std::vector<std::string> lvpAirports;  // ListBarClaimAirports
  LightStateSnapshot lvp;
  bool ftgPanelOpen = false;
  std::vector<EsMenuRow> serviceRows;  // esConfig.menu
  bool showVrnTags = true;
  // The sections and their settings.
  std::set<std::string> openSections;
  bool autoMode = false;
  std::int32_t autoModeTime = 45;
  std::int32_t barStyle = 1;
  std::int32_t barSize = 3;
  bool cat23OnlyInLvp = false;
  bool apronDim = false;
  bool hideNoentry = false;
  bool hideUnclaimedBars = false;
  std::int32_t hideIhp = 0;
  bool hideUnclaimedIhp = false;
  std::int32_t ihpDisplay = 0;
  std::int32_t ihpSize = 3;
  double thlHorizon = 12.0;
  bool thlSound = false;
  double relCantic = 3.0;
  double relAirborne = 300.0;
  double relDepSpd = 0.0;  // metres per second
  double relArrWin = 30.0;
  bool relShow = true;
  std::int32_t leadShow = 1;
  bool leadAuto = true;
  std::int32_t leadOffMode = 0;
  std::int32_t leadMiniSec = 5;
  std::size_t miniWindows = 0;  // open lead-on mini windows
  // The sign-in row.
  bool deviceLinkRunning = false;
  std::string deviceLinkShortCode;
  bool hasToken = false;

  ClaimsView claims;
};

// Appends the header row of a section ("sect" 0x1F name) and answers whether
// the section is open (its rows follow).
bool AddMenuSection(std::vector<MenuRow>& rows, const std::string& name, const std::string& title,
                    const std::set<std::string>& openSections);

// The rows above the claims list: the top rows, the sections, the sign-in row
// and the separator, in that order.
std::vector<MenuRow> BuildFixedMenuRows(const MenuSnapshot& snapshot);

// Every plain or setting row whose setting the service pinned turns grey, its
// value gains " (vACC)" and it is marked pinned. Host thread.
void MarkPinnedRows(std::vector<MenuRow>& rows);

// The rows shown: the first `fixed` always; of the rest at most ten from
// `scroll` on, with a scroll-up row above them when rows lie before and a
// scroll-down row below when rows lie after. `scroll` is clamped into its
// range (0 when everything fits).
std::vector<MenuRow> SelectVisibleRows(const std::vector<MenuRow>& rows, std::size_t fixed, int& scroll);

// The value texts of the setting rows.
const char* BarStyleText(std::int32_t style);
std::string RelDepartureSpeedText(double metresPerSecond);
