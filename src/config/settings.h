// The settings model: one global per key of settings.json, holding what the
// controller chose. settings.json is the only place these are persisted
// (settings_store.h); the palette keys live in palette.h, the token in
// authToken (state/shared_state.h), the product log switch in logEnabled
// (util/log.h), the THL horizon and the REL parameters in thlEngine and
// relEngine (state/shared_state.h).
//
// Atomic fields are written by exchange and may be read without stateMutex
// from any thread. Plain fields are written on the host thread while holding
// stateMutex, and read either on the host thread or under stateMutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/gdi/wintypes.h"

// Speeds are set in knots; the engines work in metres per second.
inline constexpr double kMetresPerSecondPerKnot = 0.514444;

// ---------------------------------------------------------------- follow-the-greens

extern std::atomic<bool> ftgRollingWindow;  // greens as a rolling window; true
extern std::atomic<bool> ftgSuggestJoin;    // false
extern std::int32_t ftgAhead;               // plain; metres lit ahead, 30..600; 250
extern std::int32_t ftgBehind;              // plain; metres kept behind, 0..200; 30
extern std::atomic<std::int32_t> ftgRouteWidth;  // line width step 1..6; 2
extern std::atomic<COLORREF> ftgColDraft;        // RGB(110, 175, 235)
extern std::atomic<COLORREF> ftgColActive;       // RGB(60, 200, 120)
extern std::atomic<COLORREF> ftgColHandoff;      // RGB(230, 130, 245)
extern std::atomic<COLORREF> ftgColRoute;        // RGB(52, 106, 68)
extern std::atomic<bool> ftgMineOnly;            // false
extern std::atomic<std::int32_t> fp_x;           // FTG panel position, -1 = default place
extern std::atomic<std::int32_t> fp_y;
extern bool fpMin;  // plain, host thread; FTG panel minimised; false

// ---------------------------------------------------------------- automatic re-light, tags, zoom

extern bool autoMode;              // plain; re-light a cleared bar by itself; false
extern std::int32_t autoMode_time;  // plain; seconds before that re-light; 45
extern bool showVrnTags;           // plain; VRN status on traffic; true
extern std::int32_t minZoom;       // plain; NM; nothing drawn while the view is wider; 0 = no limit; 30

// ---------------------------------------------------------------- bar and IHP display

extern std::atomic<std::int32_t> barStyle;  // 0..6 (palette.h); screens draw others as 1; 1
extern std::atomic<std::int32_t> barSize;   // size step 1..5; 3
extern std::atomic<bool> apronDim;          // apron bars dimmed; false
extern std::atomic<std::int32_t> apronDimOff;  // percent 10..100 of a dark dimmed apron bar; 45
extern std::atomic<std::int32_t> apronDimOn;   // percent 10..100 of a lit dimmed apron bar; 85
extern std::atomic<bool> hideNoentry;          // false
extern std::atomic<std::int32_t> hideIhp;      // 0 none, 1 auto, 2 all; 0
extern std::atomic<bool> hideUnclaimedBars;    // false
extern std::atomic<bool> hideUnclaimedIhp;     // false
extern std::atomic<std::int32_t> ihpDisplay;   // 0 dots, 1 color, 2 combined; 0
extern std::atomic<std::int32_t> ihpSize;      // size step 1..5; 3
extern std::atomic<bool> hideBars;             // stop bars hidden and not clickable; false
extern std::atomic<bool> cat23OnlyInLvp;       // false
extern std::atomic<std::int32_t> btn_x;        // product button position, -1 = default place
extern std::atomic<std::int32_t> btn_y;

// ---------------------------------------------------------------- THL, REL and lead-on

extern std::atomic<bool> thlSound;               // false
extern std::atomic<bool> relShow;                // REL indicators shown; true
extern std::atomic<std::int32_t> leadShow;       // 0 off, 1 main radar, 2 mini window; 1
extern std::atomic<bool> leadAuto;               // lead-on automatic on clearance; true
extern std::atomic<std::int32_t> leadOffMode;    // 0 by arrival runway, 1 all lit, 2 all dark; 0
extern std::atomic<std::int32_t> leadMiniSec;    // indicator seconds 0..600, 0 = until red; 5

// ---------------------------------------------------------------- ground map

extern std::string grpMapsSetting;  // guarded; GRP map file or folder ("grpMaps"); empty

// ---------------------------------------------------------------- helpers

// The words of the IHP display styles: 1 "color", 2 "combined", anything else
// "dots".
const char* IhpDisplayName(std::int32_t style);

// The words of "hideIhp": 2 "all", 1 "auto", anything else "none".
const char* HideIhpName(std::int32_t mode);

// Test only: every field of the model (the palette, the THL horizon and the
// REL parameters included) back to its initial value. Takes stateMutex, so
// the caller does not hold it.
void RestoreDefaultSettingsForTest();
