/*
 * Turns a menu snapshot into a flat list of rows and cuts that list to what is shown.
 * BuildFixedMenuRows puts together everything above the claims list, each section's header first
 * and its settings only if the section is open. MarkPinnedRows and SelectVisibleRows then work on
 * the whole list, claims included. A row's id is both the command of a click and the key of the
 * pinned lookup, so labels can change freely but ids cannot. Nothing is kept between draws except
 * the scroll position, which the caller owns.
 */
#include "scope/menu_rows.h"

#include <algorithm>
#include <cmath>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "state/keys.h"
#include "state/lvp.h"
#include "util/text.h"

namespace {

// The two scroll rows come on top of these, so a long list takes up to 12 rows.
constexpr std::size_t kScrolledRows = 10;

const char* OnOffText(bool on) { return on ? "on" : "off"; }

// A number with its unit, or "-" alone when the number is not finite.
std::string MeasuredText(double value, int decimals, const char* unit) {
  // Catches NaN and infinity before formatting. The unit brings its own space where one is wanted:
  // "s" but " ft".
  if (!std::isfinite(value)) return "-";
  return FormatFixed(value, decimals) + unit;
}

// Sets only the fields common to the row kinds; the claim flags, airport, runway and pinned keep
// their defaults from MenuRow.
MenuRow MenuRowOf(MenuRowKind kind, std::string id, std::string label, std::string value,
            COLORREF colour = kPanelText) {
  MenuRow row;
  row.kind = kind;
  row.id = std::move(id);
  row.label = std::move(label);
  row.value = std::move(value);
  row.colour = colour;
  return row;
}

void AddSettingRow(std::vector<MenuRow>& rows, const char* id, const char* label, std::string value) {
  rows.push_back(MenuRowOf(kMenuSetting, id, label, std::move(value)));
}

void AddTopRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  const std::vector<std::string>& airports = s.lvpAirports;
  if (airports.empty()) {
    // Without a claim the row carries no command.
    rows.push_back(MenuRowOf(kMenuPlain, "", "LVP (CAT II/III bars)", "claim a runway first", kPanelGrey));
  } else if (airports.size() == 1) {
    // A single airport is named and shows its state. With several there is no one state to show,
    // so the row gives their number under the same id.
    const bool on = IsLvpOn(s.lvp.lvp, airports[0], s.lvp.activeAirports, s.lvp.lvpAirports);
    rows.push_back(MenuRowOf(kMenuPlain, "lvp", "LVP " + airports[0] + " (CAT II/III bars)", OnOffText(on)));
  } else {
    rows.push_back(
        MenuRowOf(kMenuPlain, "lvp", "LVP (CAT II/III bars)", std::to_string(airports.size()) + " airports"));
  }
  rows.push_back(MenuRowOf(kMenuPlain, "ftgpanel", "FTG", s.ftgPanelOpen ? "open" : ""));
  rows.push_back(MenuRowOf(kMenuPlain, "lightpanel", "Lighting control panel", ""));
  // The rows the service configures for this scope.
  for (const EsMenuRow& entry : s.serviceRows)
    rows.push_back(MenuRowOf(kMenuPlain, MakeCompositeKey("srvmenu", entry.url), entry.label, ""));
  rows.push_back(MenuRowOf(kMenuPlain, "vrntags", "Show VRN status on traffic", OnOffText(s.showVrnTags)));
}

void AddBarRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  // The time shows only while the mode is on: 45 gives "on (45s)".
  AddSettingRow(rows, "auto", "Auto bar", s.autoMode ? "on (" + std::to_string(s.autoModeTime) + "s)" : "off");
  AddSettingRow(rows, "barvis", "Bar style", BarStyleText(s.barStyle));
  AddSettingRow(rows, "barsize", "Bar size", std::to_string(s.barSize));
  AddSettingRow(rows, "lvphide", "Show CAT II/III only in LVP", OnOffText(s.cat23OnlyInLvp));
  AddSettingRow(rows, "aprondim", "Apron bars", s.apronDim ? "dim" : "normal");
  AddSettingRow(rows, "nehide", "Hide No Entry bars", OnOffText(s.hideNoentry));
  AddSettingRow(rows, "unclhide", "Hide unclaimed", OnOffText(s.hideUnclaimedBars));
}

void AddIhpRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  // Without a value only the label is drawn, and the row does not count towards the panel's width.
  AddSettingRow(rows, "ihpauto", "All IHP automatic", "");
  // Values other than 1 and 2 read "none".
  AddSettingRow(rows, "ihphide", "Hide IHP", s.hideIhp == 1 ? "auto" : s.hideIhp == 2 ? "all" : "none");
  AddSettingRow(rows, "ihpunclhide", "Hide unclaimed", OnOffText(s.hideUnclaimedIhp));
  AddSettingRow(rows, "ihpdisp", "IHP display", IhpDisplayName(s.ihpDisplay));
  AddSettingRow(rows, "ihpdot", "IHP size", std::to_string(s.ihpSize));
}

void AddThlRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  // Cut, not rounded: 12.9 counts as 12. NaN passes through trunc unchanged and still ends up as
  // "-".
  AddSettingRow(rows, "thlhz", "THL horizon", MeasuredText(std::trunc(s.thlHorizon), 0, "s"));
  AddSettingRow(rows, "thlsound", "THL sound", OnOffText(s.thlSound));
}

void AddRelRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  AddSettingRow(rows, "relcantic", "Anticipated separation", MeasuredText(s.relCantic, 1, "s"));
  AddSettingRow(rows, "relairborne", "Departure altitude filter (>)", MeasuredText(s.relAirborne, 0, " ft"));
  AddSettingRow(rows, "reldepspd", "Departure velocity filter (>)", RelDepartureSpeedText(s.relDepSpd));
  AddSettingRow(rows, "relarrwin", "Arrival time window", MeasuredText(s.relArrWin, 0, " s"));
  AddSettingRow(rows, "relshow", "Show REL indicators", OnOffText(s.relShow));
}

void AddLeadRows(std::vector<MenuRow>& rows, const MenuSnapshot& s) {
  // Any value other than 0 and 1 reads "mini window"; the lead-off row falls back to "Active Rwy"
  // in the same way.
  AddSettingRow(rows, "leadshow", "Show lead-on indicators",
             s.leadShow == 0 ? "off" : s.leadShow == 1 ? "main radar" : "mini window");
  AddSettingRow(rows, "leadauto", "Automatic on clearance", OnOffText(s.leadAuto));
  AddSettingRow(rows, "leadoff", "Lead-off", s.leadOffMode == 1 ? "On" : s.leadOffMode == 2 ? "Off" : "Active Rwy");
  AddSettingRow(rows, "leadminisec", "Indicator duration",
             s.leadMiniSec < 1 ? std::string("until red") : std::to_string(s.leadMiniSec) + " s");
  // The row exists only while there is a window to close, so the open section has four or five
  // settings.
  if (s.miniWindows > 0)
    AddSettingRow(rows, "leadclose", "Close all mini windows", std::to_string(s.miniWindows) + " open");
}

}  // namespace

const char* BarStyleText(std::int32_t style) {
  static const char* const kNames[] = {"line", "circle", "Scandinavian", "Belgian", "Hungarian", "SAAB"};
  // The bound 6 has to follow the length of kNames. Values outside 0 to 5, negative ones included,
  // read "Triangle".
  return style >= 0 && style < 6 ? kNames[style] : "Triangle";
}

std::string RelDepartureSpeedText(double metresPerSecond) {
  const double knots = metresPerSecond / kMetresPerSecondPerKnot;
  // Zero and negative speeds end here. NaN fails this test and comes out as "-" below. About 10.3
  // m/s is shown as 20 kt.
  if (knots <= 0) return "any speed";
  return MeasuredText(knots, 0, " kt");
}

// The open flag travels in barMine, which DrawMenuRow reads for the arrow. The answer comes from
// the same field, so the arrow and the rows that follow agree.
bool AddMenuSection(std::vector<MenuRow>& rows, const std::string& name, const std::string& title,
                    const std::set<std::string>& openSections) {
  MenuRow row = MenuRowOf(kMenuSection, MakeCompositeKey("sect", name), title, "", kPanelGrey);
  row.barMine = openSections.count(name) > 0;
  rows.push_back(row);
  return row.barMine;
}

// Each condition appends its section's header as it is evaluated, so the header stands before the
// settings and remains when the section is closed.
std::vector<MenuRow> BuildFixedMenuRows(const MenuSnapshot& s) {
  std::vector<MenuRow> rows;
  AddTopRows(rows, s);
  if (AddMenuSection(rows, "bar", "BAR", s.openSections)) AddBarRows(rows, s);
  if (AddMenuSection(rows, "ihp", "IHP", s.openSections)) AddIhpRows(rows, s);
  if (AddMenuSection(rows, "thl", "THL", s.openSections)) AddThlRows(rows, s);
  if (AddMenuSection(rows, "rel", "REL", s.openSections)) AddRelRows(rows, s);
  if (AddMenuSection(rows, "lead", "LEAD-ON", s.openSections)) AddLeadRows(rows, s);
  // While a sign-in is running, the cancel row takes the place of the token row; as long as there
  // is no code its value is just "cancel".
  if (s.deviceLinkRunning) {
    rows.push_back(MenuRowOf(kMenuPlain, "linkcancel", "Waiting for browser sign-in",
                       s.deviceLinkShortCode.empty() ? std::string("cancel") : s.deviceLinkShortCode + " - cancel"));
  } else {
    rows.push_back(MenuRowOf(kMenuPlain, "token", s.hasToken ? "Change token" : "Set token", "browser"));
  }
  rows.push_back(MenuRowOf(kMenuSeparator, "", "", "", kPanelGrey));
  return rows;
}

// To be called once per freshly built list, as a second pass would append the mark again. The id
// stays, so a pinned row is still registered for clicks.
void MarkPinnedRows(std::vector<MenuRow>& rows) {
  for (MenuRow& row : rows) {
    if (row.kind != kMenuPlain && row.kind != kMenuSetting) continue;
    if (!IsMenuRowPinned(row.id)) continue;
    row.colour = kPanelGrey;
    // A row that had no value gets one here and from then on counts towards the panel's width.
    row.value += " (vACC)";
    row.pinned = true;
  }
}

// With 25 rows after the fixed ones, last is 15. A scroll of 4 gives "^ 4 more", rows 4 to 13 and
// "v 11 more"; a scroll of 20 is clamped to 15 and gives rows 15 to 24 with no scroll-down row.
std::vector<MenuRow> SelectVisibleRows(const std::vector<MenuRow>& rows, std::size_t fixed, int& scroll) {
  // Keeps the iterators inside the list when fixed exceeds its size.
  fixed = std::min(fixed, rows.size());
  std::vector<MenuRow> shown(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(fixed));
  const std::size_t rest = rows.size() - fixed;
  if (rest <= kScrolledRows) {
    // Resets the caller's position too, so a list that grows again starts at its top.
    scroll = 0;
    shown.insert(shown.end(), rows.begin() + static_cast<std::ptrdiff_t>(fixed), rows.end());
    return shown;
  }
  // The largest first row that still fills all ten places; at least 1 here.
  const int last = static_cast<int>(rest - kScrolledRows);
  scroll = std::clamp(scroll, 0, last);
  if (scroll >= 1)
    shown.push_back(MenuRowOf(kMenuScrollUp, "scrollup", "^ " + std::to_string(scroll) + " more", "", kPanelGrey));
  const auto first = rows.begin() + static_cast<std::ptrdiff_t>(fixed) + scroll;
  shown.insert(shown.end(), first, first + static_cast<std::ptrdiff_t>(kScrolledRows));
  const int remaining = last - scroll;
  if (remaining > 0)
    shown.push_back(
        MenuRowOf(kMenuScrollDown, "scrolldown", "v " + std::to_string(remaining) + " more", "", kPanelGrey));
  return shown;
}
