// The note the FTG session panel (the aircraft menu) shows for a flight: why
// an action was refused or held, or what it waits for. Keyed by the flight
// key ICAO "|" callsign. Host thread only, no lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ftg/session/ftg_records.h"

extern std::unordered_map<std::string, FtgNote> ftgNotes;  // host thread

// Stores the flight's note, replacing text and kind of an earlier one; an
// empty text erases it.
void SetFtgNote(const std::string& icao, const std::string& callsign, const std::string& text, std::int32_t kind);

// Erases the flight's note.
void ClearFtgNote(const std::string& icao, const std::string& callsign);

// The note of a refusal: kind 0, for the panel's flight when `callsign` is
// empty, and the panel opens so that it is seen. Always false, so a refusing
// handler returns its result directly.
bool PostFtgNote(const std::string& icao, const std::string& callsign, const std::string& text);
