// The numbers a controller types into the edit boxes that the menu's number
// rows and the FTG list panel open: the THL horizon, the four REL filters,
// the lead-on indicator time and the FTG window's distances. The host hands
// the typed text back under the edit box's function id.
#pragma once

#include <string_view>

inline constexpr int kEditThlHorizon = 7104;   // seconds, integer 3..30
inline constexpr int kEditRelCantic = 7108;    // seconds, 1..8
inline constexpr int kEditRelDepSpd = 7109;    // knots, 0..30 (kept in m/s)
inline constexpr int kEditRelAirborne = 7110;  // feet, 100..600
inline constexpr int kEditRelArrWin = 7111;    // seconds, 10..120
inline constexpr int kEditLeadMiniSec = 7120;  // seconds, integer 0..600
inline constexpr int kEditFtgBehind = 7106;    // metres kept lit behind an FTG aircraft, integer 0..200
inline constexpr int kEditFtgAhead = 7107;     // metres lit ahead of it, integer 30..600

// True for the function ids above, false (nothing done) for any other. For
// those: nothing at all while the setting is pinned by the service;
// otherwise a text that starts (after blanks) with a number in reach of the
// setting's type stores it, limited to the setting's range, and the settings
// are saved either way. Host thread; the caller does not hold stateMutex.
bool ApplyEditedSetting(int functionId, std::string_view text);

// The number at the start of `text` after blanks and tabs, or false when
// there is none or it does not fit: a base-10 32-bit integer, or a finite
// decimal. Pure.
bool ReadLeadingInteger(std::string_view text, long long& value);
bool ReadLeadingDecimal(std::string_view text, double& value);
