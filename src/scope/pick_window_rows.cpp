/*
 * Turns a bar's state into the list of rows a pick window shows, and works out row colours and a
 * title that fits. BuildPickRows settles once whether lines may be picked and gives each row
 * either a command id or the inert id, so drawing and clicking need no rules of their own. The
 * per-line flags are matched to the lines by index.
 */
#include "scope/pick_window_rows.h"

#include "scope/lead_on_geometry.h"
#include "scope/panel_paint.h"
#include "util/text.h"

namespace {

PickRow Note(const char* text) { return PickRow{kPickRowInert, text, true, 0}; }

// A crossing's note often says so itself ("cross to F-04-W"): its word is
// not said twice.
bool NoteSaysCross(const std::string& note) {
  // "cross to F-04-W" and a bare "cross" match, but "crossing" does not, since its sixth character
  // is not a space. A shorter note is simply unequal.
  return LowerAscii(note.substr(0, 5)) == "cross" && (note.size() == 5 || note[5] == ' ');
}

// With i = 0, no runway and the note "cross to F-04-W", the label is "1. Cross to F-04-W".
std::string LineLabel(const LeadOnLine& line, std::size_t i, bool marked) {
  std::string label = std::to_string(i + 1) + ". ";
  if (!line.rwy.empty()) {
    label += line.rwy + (line.note.empty() ? "" : " " + line.note);
  } else if (NoteSaysCross(line.note)) {
    label += "Cross" + line.note.substr(5);
  } else {
    label += "Cross" + (line.note.empty() ? "" : " " + line.note);
  }
  if (marked) label += "  *";
  return label;
}

}  // namespace

std::vector<PickRow> BuildPickRows(const PickWindowBar& bar) {
  std::vector<PickRow> rows;
  const bool editable = bar.mine && !bar.noEntry;
  if (!bar.mine) {
    rows.push_back(Note("(you have not claimed this runway)"));
  } else if (bar.noEntry && !bar.ihpOnly) {
    rows.push_back(Note("(No entry bar - the red and the lead-ons are locked)"));
  }
  if (bar.lines.empty() && !bar.ihpOnly) rows.push_back(Note("(no lead-on lines at this bar)"));

  for (std::size_t i = 0; i < bar.lines.size(); ++i) {
    // Flag lists shorter than the lines are allowed; a missing flag counts as false.
    if (i < bar.inop.size() && bar.inop[i]) {
      rows.push_back(PickRow{editable ? kPickRowInop + std::to_string(i) : kPickRowInert,
                             LineLabel(bar.lines[i], i, false) + " INOP", !editable, bar.inopColour});
      continue;
    }
    // The mask has 32 bits, and shifting by 32 or more is undefined, so later lines never count as
    // picked.
    const bool picked = i < 32 && ((bar.picked >> i) & 1u) != 0;
    const bool lit = i < bar.lit.size() && bar.lit[i];
    rows.push_back(PickRow{editable ? "pick:" + std::to_string(i) : kPickRowInert,
                           LineLabel(bar.lines[i], i, picked || lit), !editable,
                           LevelColour(static_cast<int>(i) + 1)});
  }
  if (!bar.lines.empty()) {
    rows.push_back(PickRow{editable ? "all" : kPickRowInert, "All lead-ons ON", !editable, 0});
    rows.push_back(PickRow{editable ? "off" : kPickRowInert, "All lead-ons OFF", !editable, 0});
  }

  if (bar.hasIhp) {
    // No rule is drawn when the IHP rows come first.
    if (!rows.empty()) rows.push_back(PickRow{kPickRowSeparator, "", false, 0});
    if (!bar.ihpControllable) {
      rows.push_back(Note("(IHP is automatic here)"));
      return rows;
    }
    struct IhpChoice {
      const char* id;
      const char* label;
      std::int32_t state;
    };
    for (const IhpChoice& choice : {IhpChoice{"ihp:on", "IHP ON", 1}, IhpChoice{"ihp:off", "IHP OFF", -1},
                                    IhpChoice{"ihp:auto", "IHP automatic", 0}}) {
      // Depends on the claim alone, not on `editable`: a no-entry bar locks its lines but not
      // these switches.
      rows.push_back(PickRow{bar.mine ? choice.id : kPickRowInert,
                             std::string(choice.label) + (bar.ihpState == choice.state ? "  *" : ""), !bar.mine, 0});
    }
  }
  return rows;
}

COLORREF PickRowTextColour(const PickRow& row) {
  if (!row.greyed && row.id != kPickRowInert) return row.colour == 0 ? kPanelText : row.colour;
  if (row.colour == 0) return kPanelGrey;
  // Multiplies before dividing to stay in whole numbers: 200 becomes 120.
  return RGB(GetRValue(row.colour) * 3 / 5, GetGValue(row.colour) * 3 / 5, GetBValue(row.colour) * 3 / 5);
}

std::string FitPickWindowTitle(const std::string& name, const std::string& callsign, int room,
                               const std::function<int(const std::string&)>& width) {
  const std::string tail = " | " + callsign;
  if (width(name + tail) <= room) return name + tail;
  std::string cut = name;
  while (cut.size() > 1 && width(cut + ".." + tail) > room) cut.pop_back();
  // Tested again because the loop also stops at one character, which may still be too wide.
  if (!cut.empty() && width(cut + ".." + tail) <= room) return cut + ".." + tail;
  std::string alone = callsign;
  while (alone.size() > 4 && width(alone) > room) alone.pop_back();
  return alone;
}
