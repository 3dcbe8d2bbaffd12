/*
 * Builds the lines of the aircraft menu's lists (standard routes, holding points, handoff targets)
 * and draws one such list in a box beside the menu. The item builders give each line its text,
 * colour and command id, and the drawing turns the visible lines into click areas, except those
 * with the id "na". Scrolling goes through the shared stdListScroll, which ViewMenuList corrects
 * before DrawFtgMenuList measures, places and paints the box. The size must be known before the
 * box can be placed, and the click areas follow the placed box.
 */
#include "ftg/views/aircraft_menu_lists.h"

#include <algorithm>
#include <cctype>

#include "ftg/builder/route_builder_state.h"
#include "ftg/views/overlay_pass.h"
#include "scope/panel_paint.h"
#include "scope/screen_object_types.h"
#include "state/keys.h"

namespace {

// Given to matching routes in turn; StdRouteItems wraps after six, so the number there must follow
// this table.
constexpr COLORREF kStdRouteColours[] = {RGB(120, 215, 155), RGB(80, 200, 235), RGB(226, 120, 220),
                                         RGB(240, 160, 70),  RGB(250, 230, 90), RGB(160, 150, 255)};
constexpr COLORREF kOtherRoute = RGB(128, 130, 136);
constexpr int kListRowHeight = 18;

// Returns -1 without a font or when measuring fails, which makes TextWidth fall back to its
// estimate.
int MeasureListText(HDC dc, HFONT font, const std::string& text) {
  if (!font) return -1;
  ScopedSelect selected(dc, font);
  SIZE size{0, 0};
  if (!GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size)) return -1;
  return size.cx;
}

void ListText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

// Two blanks separate the parts, and a direction of "any" is left out: name "N1", dir "w" and
// runways 25L and 25R give "N1  W  25L/25R".
std::string StdRouteLine(const FtgStandardRoute& route) {
  std::string line = route.name;
  if (route.dir != "any") {
    std::string dir = route.dir;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    line += "  " + dir;
  }
  if (!route.rwys.empty()) {
    line += "  ";
    for (std::size_t i = 0; i < route.rwys.size(); ++i) line += (i ? "/" : "") + route.rwys[i];
  }
  return line;
}

// The chosen line starts with "> " and the others with two blanks. Ids count from 0 and the shown
// numbers from 1, as on the chips of the END row.
std::vector<MenuListItem> HoldingPointItems(const std::vector<FtgHoldCandidate>& holds, std::int32_t holdIndex) {
  std::vector<MenuListItem> items;
  for (std::size_t n = 0; n < holds.size(); ++n) {
    std::string text = (static_cast<std::int32_t>(n) == holdIndex ? "> " : "  ") + std::to_string(n + 1) + "  HOLD " +
                       holds[n].barLabel;
    for (std::size_t r = 0; r < holds[n].barRunways.size(); ++r) text += (r ? "/" : "  ") + holds[n].barRunways[r];
    items.push_back({"stdhp:" + std::to_string(n), text, kMenuAmber});
  }
  // Added even without holding points, so this list is never empty. It sends the same "stdhp:-1"
  // as the NO HOLD chip.
  items.push_back({"stdhp:-1", std::string(holdIndex < 0 ? "> " : "  ") + "end of route (no holding point)", kMenuGrey});
  return items;
}

std::vector<MenuListItem> HandoffItems(const std::vector<std::string>& atcs, const std::string& me) {
  std::vector<MenuListItem> items;
  for (const std::string& atc : atcs) {
    // Skips blank names and the controller's own, so a list holding just those ends in the
    // placeholder below.
    if (!atc.empty() && atc != me) items.push_back({"hoto:" + atc, "-> " + atc, kMenuWhite});
  }
  if (items.empty()) items.push_back({"na", "(no other Varnoke controller here)", kMenuGrey});
  return items;
}

// Numbers run on from the matching routes into the others, so each number appears once. The
// command carries the route's id, not that number.
std::vector<MenuListItem> StdRouteItems(const std::vector<const FtgStandardRoute*>& matching,
                                        const std::vector<const FtgStandardRoute*>& others) {
  std::vector<MenuListItem> items;
  int n = 0;
  for (const FtgStandardRoute* route : matching) {
    ++n;
    items.push_back({"stdto:" + std::to_string(route->id), std::to_string(n) + "  " + StdRouteLine(*route),
                     kStdRouteColours[(n - 1) % 6]});
  }
  if (!others.empty()) {
    // The heading is an ordinary item: it takes a row and counts in the scroll range, but cannot
    // be clicked.
    items.push_back({"na", matching.empty() ? "(none for this flight)" : "- other routes -", kMenuGrey});
    for (const FtgStandardRoute* route : others) {
      ++n;
      items.push_back({"stdto:" + std::to_string(route->id), std::to_string(n) + "  " + StdRouteLine(*route),
                       kOtherRoute});
    }
  }
  if (items.empty()) items.push_back({"na", "(no standard routes here)", kMenuGrey});
  return items;
}

// Writes the corrected scroll back to the caller, so a position left over from a longer list
// cannot point past the end of this one.
MenuListView ViewMenuList(const std::string& title, std::size_t count, std::int32_t& scroll) {
  MenuListView view{title, 0, count, false};
  if (count <= kMenuListRows) {
    scroll = 0;
    return view;
  }
  // The count is above kMenuListRows here, so the unsigned subtraction cannot wrap. With three
  // items too many, the scroll runs from 0 to 3.
  const auto last = static_cast<std::int32_t>(count - kMenuListRows);
  scroll = std::clamp(scroll, 0, last);
  view.first = static_cast<std::size_t>(scroll);
  view.shown = kMenuListRows;
  view.scrolls = true;
  view.title += "  " + std::to_string(scroll + 1) + "-" + std::to_string(scroll + kMenuListRows) + " / " +
                std::to_string(count);
  return view;
}

// Prefers the right of the menu. With menu.left 300, width 200 and area.right 700, x = 542 would
// end at 742, so the box goes left to x = 98. The left and top limits are applied last and win
// when the box is larger than the area.
RECT PlaceMenuList(const RECT& menu, int anchorY, int width, int height, const RECT& area) {
  int x = menu.left + 242;
  if (x + width > area.right) x = menu.left - width - 2;
  x = std::max<int>(x, area.left);
  int y = std::min<int>(anchorY, area.bottom - height);
  y = std::max<int>(y, area.top);
  return RECT{x, y, x + width, y + height};
}

RECT DrawFtgMenuList(ScopeScreen& screen, HDC dc, const RECT& menu, int anchorY, const std::string& title,
                     const std::vector<MenuListItem>& items) {
  const MenuListView view = ViewMenuList(title, items.size(), stdListScroll);
  // The width follows the title and all items, not just the visible ones, so scrolling to longer
  // lines does not change it through them.
  int width = std::max(150, TextWidth([&](const std::string& t) { return MeasureListText(dc, screen.fontBold13, t); },
                                      view.title) + 18);
  for (const MenuListItem& item : items) {
    width = std::max(width, TextWidth([&](const std::string& t) { return MeasureListText(dc, screen.fontNormal13, t); },
                                      item.text) + 26);
  }
  // Longer lines are cut off by the clip region set below.
  width = std::min(width, 300);
  // Rows start 20 px below the top and 2 px stay free under them; a scrolling list gets one more
  // row for its up and down buttons.
  const int height = static_cast<int>(view.shown + (view.scrolls ? 1 : 0)) * kListRowHeight + 22;
  const RECT box = PlaceMenuList(menu, anchorY, width, height, screen.GetRadarArea());
  const int x = box.left, y = box.top;

  FillArea(dc, box, kPanelBackground);
  DrawFrame(dc, box, kPanelBorder);
  FillArea(dc, RECT{x + 1, y + 1, x + width - 1, y + 18}, kPanelTitleBar);
  HGDIOBJ oldFont = screen.fontBold13 ? SelectObject(dc, screen.fontBold13) : nullptr;
  ListText(dc, x + 8, y + 3, view.title, kPanelText);

  // Keeps long lines inside the frame and off the title. SelectClipRgn works with a copy, so the
  // region can be deleted at once.
  HRGN clip = CreateRectRgn(x + 1, y + 18, x + width - 1, y + height - 1);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  if (screen.fontNormal13) SelectObject(dc, screen.fontNormal13);
  int top = y + 20;
  // After the loop, top stands just below the last item, where the scroll row goes.
  for (std::size_t i = view.first; i < view.first + view.shown; ++i, top += kListRowHeight) {
    const MenuListItem& item = items[i];
    ListText(dc, x + 12, top + 2, item.text, item.colour);
    if (item.id != "na")
      screen.RegisterScreenObject(kCommand, MakeCompositeKey("fam", item.id),
                                  RECT{x + 1, top, x + width - 1, top + kListRowHeight}, false);
  }
  if (view.scrolls) {
    const std::int32_t scroll = stdListScroll;
    const bool more = static_cast<std::size_t>(scroll) + kMenuListRows < items.size();
    ListText(dc, x + 12, top + 2, "^ up", scroll >= 1 ? kMenuWhite : kMenuGrey);
    ListText(dc, x + width / 2 + 12, top + 2, "v down", more ? kMenuWhite : kMenuGrey);
    // Both halves stay clickable when greyed at an end; ViewMenuList brings a scroll that is out
    // of range back at the next drawing.
    screen.RegisterScreenObject(kCommand, MakeCompositeKey("fam", "stdup"),
                                RECT{x + 1, top, x + width / 2, top + kListRowHeight}, false);
    screen.RegisterScreenObject(kCommand, MakeCompositeKey("fam", "stddn"),
                                RECT{x + width / 2, top, x + width - 1, top + kListRowHeight}, false);
  }
  // Removes the clip, or later drawing on this device context would be cut to the list.
  SelectClipRgn(dc, nullptr);
  if (oldFont) SelectObject(dc, oldFont);
  return box;
}
