/*
 * Turns a ClaimsView into the flat rows of the claims list and paints the rows that carry claim
 * boxes. BuildClaimsListRows works only from the view it is given and draws nothing; DrawClaimRow
 * later takes one finished row and draws it at the height its caller chose. The two halves meet in
 * the row: its flags choose the fill of the boxes, and its airport, runway or id become the
 * command text registered for a click. That text must keep the field order the command handlers
 * expect.
 */
#include "scope/claims_list.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/gdi.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"
#include "scope/screen_object_types.h"
#include "state/keys.h"

// BuildClaimsListRows does not read this set itself: it goes by view.expanded, so a toggle shows
// only once a view carries it.
std::set<std::string> expandedClaimAirports;

namespace {

constexpr COLORREF kBoxBorder = RGB(150, 150, 154);
// Fill of a bar box another controller holds; THL and REL boxes of others use kOther, which equals
// the border grey, so they look like one solid grey square.
constexpr COLORREF kBarOther = RGB(150, 96, 96);
constexpr COLORREF kThlMine = RGB(232, 60, 60);
constexpr COLORREF kRelMine = RGB(236, 166, 60);
constexpr COLORREF kOther = RGB(150, 150, 154);

// A key missing from the map gives the type's empty value, false for a claim and "" for an owner,
// so absent reads as not claimed. find() leaves the view's const maps untouched, where operator[]
// would have to insert.
template <typename Map>
typename Map::mapped_type ValueOr(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// Sets only these four fields; airport, runway and the claim flags keep MenuRow's defaults unless
// the caller fills them in.
MenuRow ClaimsListRow(MenuRowKind kind, std::string id, std::string label, COLORREF colour) {
  MenuRow row;
  row.kind = kind;
  row.id = std::move(id);
  row.label = std::move(label);
  row.colour = colour;
  return row;
}

// Joins the six claim and owner maps of the view into one row, all looked up by the same airport
// and runway key. The row's id stays empty because the row has no command of its own: DrawClaimRow
// builds one for each box.
MenuRow RunwayRow(const ClaimsView& view, const std::string& airport, const std::string& runway) {
  const std::string key = MakeCompositeKey(airport, runway);
  MenuRow row = ClaimsListRow(kMenuClaimRow, "", runway, kPanelText);
  row.airport = airport;
  row.runway = runway;
  const bool barMine = ValueOr(view.barClaims, key);
  const std::string barOwner = ValueOr(view.barOwners, key);
  const bool thlMine = ValueOr(view.thlClaims, key);
  const std::string thlOwner = ValueOr(view.thlOwners, key);
  const bool relMine = ValueOr(view.relClaims, key);
  const std::string relOwner = ValueOr(view.relOwners, key);
  const bool apron = runway == "APRON";
  if (apron) {
    // Shared apron bars: one holder by name, several by number.
    const auto commas = std::count(barOwner.begin(), barOwner.end(), ',');
    // The owners come as one comma-separated string, so the holders are the commas plus one: "A"
    // is shown as "A", while "A,B,C" has two commas and is shown as "3 held".
    row.value = barOwner.empty() ? "" : commas == 0 ? barOwner : std::to_string(commas + 1) + " held";
  } else if (!barOwner.empty() && !barMine) {
    // The owner's name appears only for a bar held by somebody else; an own claim is told by the
    // colour of label and box.
    row.value = barOwner;
  }
  row.barMine = barMine;
  // An apron row never counts as held by another, since its bars can be shared: its box stays
  // unfilled until this controller holds it too.
  row.barOther = !apron && !barMine && !barOwner.empty();
  row.thlMine = thlMine;
  row.thlOther = !apron && !thlMine && !thlOwner.empty();
  row.apron = apron;
  row.relMine = relMine;
  row.relOther = !apron && !relMine && !relOwner.empty();
  return row;
}

// Folds the claims, which come one per kind, into one row per airport and runway. A "bar" and a
// "thl" claim on the same runway give a single row with barMine and thlMine set; a repeated claim
// only sets its flag again.
void AddHeldInactive(std::vector<MenuRow>& rows, const std::vector<ClaimEntry>& claims) {
  if (claims.empty()) return;
  rows.push_back(ClaimsListRow(kMenuGroupTitle, "", "NOT ACTIVE - still held", kPanelText));
  rows.push_back(ClaimsListRow(kMenuNote, "", "click a box to release", kPanelGrey));
  rows.push_back(ClaimsListRow(kMenuColumnHeaders, "", "", kPanelGrey));
  // The search below starts behind the three heading rows, so a claim can match only rows added
  // here and never a runway row of an active airport.
  const std::size_t first = rows.size();
  for (const ClaimEntry& claim : claims) {
    // One row per airport and runway, in the order of its first claim.
    auto it = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(), [&](const MenuRow& row) {
      return row.airport == claim.icao && row.runway == claim.runway;
    });
    if (it == rows.end()) {
      // The id holds the command without its last field; DrawClaimRow appends the kind of the
      // clicked box.
      MenuRow row = ClaimsListRow(kMenuHeldInactive, MakeCompositeKey(MakeCompositeKey("offrel", claim.icao), claim.runway),
                          claim.icao + " " + claim.runway, kMenuMine);
      row.airport = claim.icao;
      row.runway = claim.runway;
      rows.push_back(std::move(row));
      // push_back may have moved the vector's storage, which makes the earlier iterator invalid,
      // so it is taken anew.
      it = rows.end() - 1;
    }
    // Every kind other than "thl" and "rel" is shown as a bar claim.
    if (claim.kind == "thl") it->thlMine = true;
    else if (claim.kind == "rel") it->relMine = true;
    else it->barMine = true;
  }
}

// One box, `offset` px left of the panel's right edge, and its click area.
void DrawClaimBox(ScopeScreen& screen, HDC dc, int right, int top, int offset, bool filled, COLORREF colour,
             const std::string& id, bool registerObjects) {
  // With right 300 and offset 88 the box spans x 212 to 224 and its click area 206 to 230. The
  // next offsets, 58 and 28, give click areas 236 to 260 and 266 to 290, so neighbours stay 6 px
  // apart; a wider area or closer offsets would make them overlap.
  const RECT box{right - offset, top + 3, right - offset + 12, top + 15};
  if (filled) FillArea(dc, box, colour);
  DrawFrame(dc, box, kBoxBorder);
  if (registerObjects)
    screen.RegisterScreenObject(kCommand, id, RECT{right - offset - 6, top, right - offset + 18, top + 18}, false);
}

// Leaves its text colour set in the context; DrawClaimRow puts the old one back after its last
// label.
void DrawClaimLabel(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

std::vector<MenuRow> BuildClaimsListRows(const ClaimsView& view) {
  std::vector<MenuRow> rows;
  bool anyAirport = false;
  for (const std::string& airport : view.activeAirports) {
    const auto runways = view.runways.find(airport);
    // An airport without runways gets no title and does not count as shown, so the note below can
    // still appear.
    if (runways == view.runways.end() || runways->second.empty()) continue;
    anyAirport = true;
    const bool expanded = view.expanded.count(airport) > 0;
    // The title carries the "ap" command, so it is added for a collapsed airport too; without it
    // there would be nothing to click to expand the rows.
    rows.push_back(ClaimsListRow(kMenuGroupTitle, MakeCompositeKey("ap", airport), (expanded ? "- " : "+ ") + airport,
                         kPanelText));
    if (!expanded) continue;
    rows.push_back(ClaimsListRow(kMenuColumnHeaders, "", "", kPanelGrey));
    for (const std::string& runway : runways->second) rows.push_back(RunwayRow(view, airport, runway));
  }
  if (!anyAirport) {
    rows.push_back(ClaimsListRow(kMenuNote, "",
                         view.activeAirports.empty() ? "(no active airport)" : "(no stop bars at active airports)",
                         kPanelGrey));
  }
  // Added even when no airport is active, so that claims left behind can still be released.
  AddHeldInactive(rows, view.heldInactive);
  return rows;
}

void DrawClaimRow(ScopeScreen& screen, HDC dc, const MenuRow& row, int left, int right, int top,
                  bool registerObjects) {
  // Titles, notes and column headers are not drawn here; the return comes before the context is
  // changed, so nothing needs restoring.
  if (row.kind != kMenuClaimRow && row.kind != kMenuHeldInactive) return;
  // Without a font the context keeps the one it has, and the null oldFont skips the restore at the
  // end.
  HGDIOBJ oldFont = screen.fontNormal13 ? SelectObject(dc, screen.fontNormal13) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);

  if (row.kind == kMenuClaimRow) {
    DrawClaimLabel(dc, left + 16, top + 2, row.label, row.barMine ? kMenuMine : kPanelText);
    if (!row.value.empty()) DrawClaimLabel(dc, left + 52, top + 2, row.value, kPanelGrey);
    const std::string key = MakeCompositeKey(row.airport, row.runway);
    // The box is filled when anybody counted in the flags holds the bars, and the own colour wins
    // over kBarOther. The click command is the same either way; claiming, releasing or refusing is
    // decided by its handler.
    DrawClaimBox(screen, dc, right, top, 88, row.barMine || row.barOther, row.barMine ? kMenuMine : kBarOther,
            MakeCompositeKey("bar", key), registerObjects);
    // Apron bars have neither THL nor REL, so those two columns stay blank and unclickable.
    if (!row.apron) {
      DrawClaimBox(screen, dc, right, top, 58, row.thlMine || row.thlOther, row.thlMine ? kThlMine : kOther,
              MakeCompositeKey("thl", key), registerObjects);
      DrawClaimBox(screen, dc, right, top, 28, row.relMine || row.relOther, row.relMine ? kRelMine : kOther,
              MakeCompositeKey("rel", key), registerObjects);
    }
  } else {
    DrawClaimLabel(dc, left + 16, top + 2, row.label, kMenuMine);
    // Only boxes of claims still held are drawn, since these rows can release but not claim. The
    // registered text is the row's id plus the kind, four fields in all with "offrel" first.
    if (row.barMine) DrawClaimBox(screen, dc, right, top, 88, true, kMenuMine, MakeCompositeKey(row.id, "bar"), registerObjects);
    if (row.thlMine) DrawClaimBox(screen, dc, right, top, 58, true, kThlMine, MakeCompositeKey(row.id, "thl"), registerObjects);
    if (row.relMine) DrawClaimBox(screen, dc, right, top, 28, true, kRelMine, MakeCompositeKey(row.id, "rel"), registerObjects);
  }

  // The caller goes on drawing with the same context, so every setting changed above is put back.
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}
