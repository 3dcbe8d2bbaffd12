// ftg/session/: this scope's per-flight FTG tables and their upkeep (records, notes, send ids, saved
// stops, the menu flight) and the rolling window; no route building, no drawing.
#include "ftg/session/ftg_notes.h"

#include "ftg/session/menu_flight.h"
#include "scope/ftg_overlay.h"

std::unordered_map<std::string, FtgNote> ftgNotes;

void SetFtgNote(const std::string& icao, const std::string& callsign, const std::string& text,
                std::int32_t kind) {
  const std::string key = icao + "|" + callsign;
  if (text.empty()) {
    ftgNotes.erase(key);
  } else {
    ftgNotes[key] = {text, kind};
  }
}

void ClearFtgNote(const std::string& icao, const std::string& callsign) { ftgNotes.erase(icao + "|" + callsign); }

bool PostFtgNote(const std::string& icao, const std::string& callsign, const std::string& text) {
  SetFtgNote(icao, callsign.empty() ? ftgPanelCallsign : callsign, text, 0);
  ftgAircraftMenuOpen = true;
  return false;
}
