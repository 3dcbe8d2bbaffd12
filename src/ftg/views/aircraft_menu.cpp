// ftg/views/: the overlay, the aircraft menu, the list panel and the route editor's marks as drawn,
// the pure pieces they are built from, the clicks on them and the screens' hooks (ftg_view.h).
#include "ftg/views/aircraft_menu.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "util/log.h"

namespace {

// One colour per join chip, indexed by the candidate's position. AddJoinChips stops at four chips
// because this table has four entries, so the two must change together.
constexpr COLORREF kJoinColours[] = {RGB(120, 215, 155), RGB(80, 200, 235), RGB(226, 120, 220), RGB(240, 160, 70)};

// Replaces the whole slot and enables it, so a later fill of the same slot wins entirely and
// nothing of the earlier one remains.
void FillSlot(MenuSlot& slot, const std::string& id, const std::string& label, COLORREF colour, bool fullId = false) {
  slot = MenuSlot{id, label, colour, true, fullId};
}

// Two blanks set the state word apart from the names. The word comes first because FitRowValue
// drops words from the end, so it outlasts the names in a narrow row.
std::string Named(const std::string& word, const std::string& names) {
  return names.empty() ? word : word + "  " + names;
}

// The chips of a flight without a route: pick a standard route, a route to a
// point, or one node by node.
void AddRouteChoices(MenuRowLine& row, const FtgMenuFacts& f) {
  // STD stays clickable without standard routes, but then sends "stdwhy" instead of opening the
  // choice with "std".
  row.chips.push_back({f.hasStdRoutes ? "std" : "stdwhy", "STD >", 0});
  row.chips.push_back({"route", "TO", 0});
  row.chips.push_back({"step", "NODE", 0});
}

// Adds one numbered chip per join candidate. With selectByPick the picked one is marked
// regardless; without it a manual join leaves every chip unmarked, even though joinPicked still
// holds an index.
void AddJoinChips(MenuRowLine& row, const FtgMenuFacts& f, bool selectByPick) {
  const std::size_t count = std::min<std::size_t>(f.joinCount, 4);
  for (std::size_t n = 0; n < count; ++n) {
    const bool picked = static_cast<std::int32_t>(n) == f.joinPicked;
    // The id counts from 0 and the label from 1: the first candidate is "stdjoin:0" and reads "1".
    row.chips.push_back({"stdjoin:" + std::to_string(n), std::to_string(n + 1), kJoinColours[n],
                         selectByPick ? picked : (!f.manualJoin && picked)});
  }
}

// The END row of a standard route being built: its holding points (all of
// them up to five, else the chosen one and a list), and running to the end.
std::string FillHoldChips(MenuRowLine& row, const FtgMenuFacts& f) {
  // With nothing to choose, NO HOLD is only a label: its id is empty and it is disabled. The
  // returned text takes the menu's message line; the empty string returned further down leaves
  // that line to the caller.
  if (f.holdCount == 0) {
    row.chips.push_back({"", "NO HOLD", kMenuAmber, true, false});
    return f.noHoldCandidates ? "No holding point found on this route" : "No holding point ahead on this route";
  }
  // The sign is tested before the cast, since -1 (run to the end) would become a huge unsigned
  // number.
  const bool inRange = f.holdIndex >= 0 && static_cast<std::size_t>(f.holdIndex) < f.holdCount;
  // With 8 points and index 5 chosen, the row shows "6" and "ALL 8 >". Until an end is chosen only
  // the list chip and NO HOLD appear.
  if (f.holdCount > 5) {
    if (f.endChosen && inRange)
      row.chips.push_back({"stdhp:" + std::to_string(f.holdIndex), std::to_string(f.holdIndex + 1), kMenuAmber, true});
    row.chips.push_back({"stdhpick", "ALL " + std::to_string(f.holdCount) + " >", 0});
  } else {
    for (std::size_t n = 0; n < f.holdCount; ++n) {
      row.chips.push_back({"stdhp:" + std::to_string(n), std::to_string(n + 1), kMenuAmber,
                           f.endChosen && static_cast<std::int32_t>(n) == f.holdIndex});
    }
  }
  // A negative index alone does not mean that NO HOLD was chosen, because -1 is also the default.
  // endChosen tells the two apart.
  row.chips.push_back({"stdhp:-1", "NO HOLD", kMenuAmber, f.endChosen && f.holdIndex < 0});
  return "";
}

// Fills the menu while a standard route is being built. The row chips offer the open choices, the
// message names the next one to make, and the confirm button appears only when none is left.
void BuildStdRouteMenu(FtgAircraftMenu& menu, const FtgMenuFacts& f) {
  menu.accent = f.active ? kMenuGreen : kMenuGrey;
  MenuRowLine& rte = menu.rows[0];
  MenuRowLine& join = menu.rows[1];
  rte.value = "STD  " + f.stdRouteName;
  rte.colour = 0;
  // A single candidate whose join is empty, with no vias set, leaves nothing to pick, so the row
  // says so in place of chips.
  if (f.joinCandidatesHere && f.viasEmpty && f.joinCount == 1 && f.firstJoinEmpty) {
    join.value = "on the route";
    join.colour = kMenuGrey;
  } else if (f.joinCandidatesHere && f.suggestJoin && f.viasEmpty) {
    AddJoinChips(join, f, false);
  }
  // Offered in both cases above, so a suggested join can still be replaced by a drawn one.
  join.chips.push_back({"stdhand", "MANUAL", f.manualJoin ? kMenuAmber : 0, f.manualJoin});
  std::string message = FillHoldChips(menu.rows[2], f);

  // Without holding points there is no end to choose, so the join alone is enough. An active
  // flight gets the route sent; otherwise it is saved.
  if (f.joinChosen && (f.endChosen || f.holdCount == 0)) FillSlot(menu.slots[0], "confirm", f.active ? "SEND" : "SAVE", kMenuGreen);
  FillSlot(menu.slots[1], "discard", "DISCARD", kMenuAmber);
  if (f.active) FillSlot(menu.slots[4], "cancel", "END", kMenuRed);
  // The missing holding point is reported before any join prompt. Once join and end are both
  // chosen the message stays empty.
  if (!message.empty()) {
    menu.message = message;
  } else if (f.joinChosen) {
    if (!f.endChosen && f.holdCount > 0) menu.message = "Select the end holding point";
  } else if (f.suggestJoin) {
    menu.message = f.joinCount == 0 ? "No join route found, draw it manually" : "Select a join route or manually draw it";
  } else {
    menu.message = "Draw the join route on the map";
  }
}

// Fills the menu for a preview that is not a standard route build. It overwrites the RTE value
// that BuildFtgAircraftMenu set from the stop, sent or draft route, so the row shows what is being
// edited.
void BuildEditingMenu(FtgAircraftMenu& menu, const FtgMenuFacts& f) {
  menu.accent = f.active ? kMenuGreen : kMenuGrey;
  MenuRowLine& rte = menu.rows[0];
  if (f.previewHasEdges) {
    rte.value = Named("DRAFT", f.previewRoute);
    rte.colour = 0;
  } else {
    rte.value = "(pick a destination)";
    rte.colour = kMenuGrey;
  }
  // A single candidate is no choice, so chips need at least two. Here the mark follows joinPicked
  // alone.
  if (f.joinCandidatesHere && f.joinCount >= 2) AddJoinChips(menu.rows[1], f, true);
  FillSlot(menu.slots[0], "confirm", f.active ? "SEND" : "SAVE", kMenuGreen);
  FillSlot(menu.slots[1], "discard", "DISCARD", kMenuAmber);
  if (f.active) FillSlot(menu.slots[4], "cancel", "END", kMenuRed);
}

// Fills the menu of a running session, which is either moving on a route, without a route, or
// stopped. Slots 2 to 4 are the same in all three; the RTE chips and slots 0 and 1 depend on the
// case.
void BuildActiveMenu(FtgAircraftMenu& menu, const FtgMenuFacts& f) {
  MenuRowLine& rte = menu.rows[0];
  if (!f.stopped && f.hasRoute) {
    menu.accent = kMenuGreen;
    rte.chips.push_back({f.remembered ? "stdedit" : "modify", "EDIT", 0});
  } else if (!f.stopped) {
    menu.accent = f.hasDraft ? kMenuAmber : kMenuGreen;
    AddRouteChoices(rte, f);
    // Without a route there is no STOP or GO, so slot 0 is free for SEND and DROP fits in slot 1.
    if (f.draftUnsent) {
      FillSlot(menu.slots[1], "dclear", "DROP", kMenuAmber);
      FillSlot(menu.slots[0], "dconfirm", "SEND", kMenuGreen);
    }
  }
  // Here slot 0 belongs to GO or STOP, so an unsent draft's SEND moves to slot 1 and DROP becomes
  // a chip in the RTE row.
  if (f.stopped || f.hasRoute) {
    if (f.stopped) menu.accent = kMenuAmber;
    if (f.draftUnsent) {
      rte.chips.push_back({"dclear", "DROP", kMenuAmber});
      FillSlot(menu.slots[1], "dconfirm", "SEND", kMenuGreen);
    }
    // These commands name their flight themselves, as "fpstop" 0x1F icao 0x1F callsign. They are
    // therefore filled with fullId, which registers them without the "fam" prefix.
    const std::string flight = std::string(1, '\x1F') + f.icao + '\x1F' + f.callsign;
    if (f.stopped) FillSlot(menu.slots[0], "fpgo" + flight, "GO", kMenuGreen, true);
    else FillSlot(menu.slots[0], "fpstop" + flight, "STOP", kMenuAmber, true);
  }
  // The button reads the same either way; its colour and command tell whether a click withdraws
  // the offer or picks a controller.
  if (!f.ho.empty()) {
    FillSlot(menu.slots[2], "hocancel", "HO >", kMenuAmber);
    menu.message = "Handoff offered to " + f.ho;
  } else {
    FillSlot(menu.slots[2], "hopick", "HO >", kMenuWhite);
  }
  FillSlot(menu.slots[3], "clear", "CLEAR", kMenuRed);
  FillSlot(menu.slots[4], "cancel", "END", kMenuRed);
  // Set last, so a disconnected pilot replaces the handoff message.
  if (f.disc) menu.message = "The pilot has disconnected";
}

// A flight without a session: a draft to edit or drop, else the ways to make
// one.
void AddDraftOrChoices(FtgAircraftMenu& menu, const FtgMenuFacts& f) {
  if (f.hasDraft) {
    menu.rows[0].chips.push_back({f.remembered ? "stdedit" : "dedit", "EDIT", 0});
    FillSlot(menu.slots[1], "dclear", "DROP", kMenuAmber);
  } else {
    AddRouteChoices(menu.rows[0], f);
  }
}

}  // namespace

// Picks one state and lets one builder fill the buttons. The blocking texts come first and return
// early, then the RTE value is set as a default, then the first matching branch decides the rest.
// The order of the branches matters, since several facts can hold at once.
FtgAircraftMenu BuildFtgAircraftMenu(const FtgMenuFacts& f) {
  FtgAircraftMenu menu;
  const bool mineOrFree = f.MineOrFree();
  const bool hoToMe = f.HandoffToMe();
  // Another controller's flight is closed unless it has lost its controller, is being handed to
  // this one, or already has a preview open here.
  if (f.active && !f.editing && !f.orphan && !hoToMe && !mineOrFree) {
    menu.blocking = "Controlled by " + f.by;
    return menu;
  }
  // These reasons only stop a new request; a flight with a request or session keeps its menu. A
  // missing network is named before a pilot client that lacks FTG.
  if (!f.active && !f.requested) {
    if (f.networkUnavailable) menu.blocking = "FTG unavailable - no network";
    else if (f.pilotClient && !f.capable) menu.blocking = "Pilot not FTG capable";
    if (!menu.blocking.empty()) return menu;
  }

  MenuRowLine& rte = menu.rows[0];
  // A stopped flight may also have a route and a draft, so the stop is tested first, then the sent
  // route, then the draft.
  if (f.stopped) {
    rte.value = Named("STOP", f.stopRoute);
    rte.colour = kMenuAmber;
  } else if (f.hasRoute) {
    rte.value = Named("SENT", f.sentRoute);
  } else if (f.hasDraft) {
    rte.value = Named("DRAFT", f.draftRoute);
  } else {
    rte.value = "(no route)";
    rte.colour = kMenuGrey;
  }

  if (f.active && !f.editing && f.orphan) {
    menu.accent = kMenuMagenta;
    FillSlot(menu.slots[0], "adopt", "ADOPT", kMenuGreen);
    menu.message = f.disc ? "Its controller left, and the pilot has disconnected"
                          : "Its controller left - ADOPT to take it over";
  } else if (f.active && !f.editing && hoToMe) {
    menu.accent = kMenuMagenta;
    FillSlot(menu.slots[0], "hoacc", "ACCEPT", kMenuGreen);
    FillSlot(menu.slots[4], "horej", "REJECT", kMenuRed);
    menu.message = f.by.empty() ? "A handoff is offered to you" : "Handoff offered by " + f.by;
  } else if (f.stdBuild) {
    // Tested before editing because a standard route is built while the flight is being edited;
    // the other way round this menu would never show.
    BuildStdRouteMenu(menu, f);
  } else if (f.editing) {
    BuildEditingMenu(menu, f);
  } else if (f.active) {
    BuildActiveMenu(menu, f);
  } else if (f.requested) {
    menu.accent = kMenuAmber;
    AddDraftOrChoices(menu, f);
    FillSlot(menu.slots[4], "cancel", "END", kMenuRed);
    menu.message = "Waiting for the pilot to accept";
  } else {
    FillSlot(menu.slots[0], "request", "REQ", kMenuGreen);
    AddDraftOrChoices(menu, f);
    menu.message = "A draft can be drawn before the pilot accepts";
  }
  return menu;
}

// A null noteText means no note. With a command armed, only a warning note is kept, as the line
// beneath; a note of kind 0 is left out until the command is no longer armed.
MenuMessage ResolveMenuMessage(const std::string& stateMessage, const std::string* noteText, std::int32_t noteKind,
                               const std::string& armedCommand) {
  if (!armedCommand.empty()) {
    return {"Click again to " + ClickAgainAction(armedCommand), true, noteText && noteKind != 0 ? *noteText : ""};
  }
  if (noteText) return {*noteText, noteKind != 0, "", true};
  return {stateMessage, false};
}

int TextWidth(const TextMeasure& measure, const std::string& text) {
  // A missing measure and a failed one both end up as -1 and use the estimate, so "SEND" counts as
  // 28 px.
  const int width = measure ? measure(text) : -1;
  return width >= 0 ? width : 7 * static_cast<int>(text.size());
}

bool TextFits(const TextMeasure& measure, const std::string& text, int width) {
  const int measured = measure ? measure(text) : -1;
  return (measured >= 0 ? measured : 6 * static_cast<int>(text.size())) <= width;
}

std::string MoreSuffix(int n) { return n == 0 ? std::string() : " +" + std::to_string(n); }

// Reading by words turns runs of blanks into one. The first loop stops at the first word that does
// not fit, and the second takes everything from there, even short words that would have fitted
// above.
std::vector<std::string> WrapMenuMessage(const std::string& text, const TextMeasure& measure, int width) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::string first;
  std::string second;
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string longer = first.empty() ? words[i] : first + " " + words[i];
    if (!TextFits(measure, longer, width)) break;
    first = longer;
  }
  for (; i < words.size(); ++i) second += (second.empty() ? "" : " ") + words[i];
  // Characters go one by one until the text and its dots fit. In a width too small for the dots,
  // "..." alone remains.
  if (!second.empty() && !TextFits(measure, second, width)) {
    while (!second.empty() && !TextFits(measure, second + "...", width)) second.pop_back();
    second += "...";
  }
  std::vector<std::string> lines;
  // If the very first word is too wide, the first line is empty but still added, so the text stays
  // on the second line.
  if (!first.empty() || !second.empty()) lines.push_back(first);
  if (!second.empty()) lines.push_back(second);
  return lines;
}

std::vector<std::string> WrapMenuNote(const std::string& text, const TextMeasure& measure, int width) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  for (std::string word; in >> word;) {
    const std::string longer = line.empty() ? word : line + " " + word;
    if (TextFits(measure, longer, width)) {
      line = longer;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line = word;
    // The word has a line to itself by now. What is cut off is lost, at least one character stays,
    // and the line is cleared so the next word starts afresh.
    if (!TextFits(measure, line, width)) {
      while (line.size() > 1 && !TextFits(measure, line + "...", width)) line.pop_back();
      lines.push_back(line + "...");
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string FitRowValue(const std::string& value, const TextMeasure& measure, int width) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Words as the value separates them: kept with their blanks, so a value
  // that fits comes back unchanged.
  while (start < value.size()) {
    const std::size_t blank = value.find(' ', start);
    if (blank == std::string::npos) {
      words.push_back(value.substr(start));
      break;
    }
    std::size_t next = value.find_first_not_of(' ', blank);
    if (next == std::string::npos) next = value.size();
    words.push_back(value.substr(start, blank - start) + value.substr(blank, next - blank));
    start = next;
  }
  // Trailing blanks go, so that the suffix follows the last kept word directly.
  const auto join = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += words[i];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::size_t kept = words.size();
  int dropped = 0;
  std::string text = value;
  // Each try includes the suffix, which can make the text longer at first. Unmeasured in 60 px,
  // "SENT  A B C" (66 px) becomes "SENT  A B +1" (72 px), then "SENT  A +2" (60 px), which fits.
  // The first word is never dropped.
  while (!TextFits(measure, text + MoreSuffix(dropped), width) && kept > 1) {
    --kept;
    ++dropped;
    text = join(kept);
  }
  if (TextFits(measure, text + MoreSuffix(dropped), width)) return text + MoreSuffix(dropped);
  while (text.size() > 1 && !TextFits(measure, text + "..." + MoreSuffix(dropped), width)) text.pop_back();
  return text + "..." + MoreSuffix(dropped);
}

std::string ScreenRouteNames(const TaxiNetwork* network, const std::vector<std::int32_t>& edges, int maxNames,
                             int maxChars) {
  if (!network || edges.empty()) return "";
  // A route has a few dozen edges and the text a few names: searched in
  // place, nothing is indexed or copied for it on every refresh.
  std::vector<const std::string*> taken;
  std::string text;
  for (const std::int32_t id : edges) {
    const auto edge = std::find_if(network->edges.begin(), network->edges.end(),
                                   [id](const TaxiEdge& e) { return e.id == id; });
    // Edges missing from this network copy and unnamed ones are skipped without counting towards
    // either limit.
    if (edge == network->edges.end() || edge->name.empty()) continue;
    // Compares the names, not the pointers, with all names taken so far: a route over A, B and A
    // again gives "A B".
    if (std::any_of(taken.begin(), taken.end(), [&](const std::string* name) { return *name == edge->name; })) continue;
    taken.push_back(&edge->name);
    if (!text.empty()) text += " ";
    text += edge->name;
    // Checked after a name is added, so names are never cut and the text may run past maxChars.
    if (static_cast<int>(taken.size()) >= maxNames || static_cast<int>(text.size()) >= maxChars) break;
  }
  return text;
}
