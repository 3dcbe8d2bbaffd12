/*
 * Answers the host's request for the text and colour of an aircraft tag, and routes tag functions
 * to their handlers. FillTagItem finds the callsign, then the status or route filler looks it up
 * in the FTG tables, and both write through CopyTagText. A lookup that finds nothing leaves the
 * host's buffer and colours as they were.
 */
#include "host/tags.h"

#include <algorithm>
#include <cstring>

#include "ftg/actions/ftg_tags.h"
#include "ftg/session/upkeep.h"
#include "ftg/status/tag_labels.h"
#include "scope/blink.h"

namespace {

// The host's buffer has 16 characters; the last one is kept for the terminating zero.
constexpr std::size_t kTagTextMax = 15;

constexpr COLORREF kUncheckedColour = RGB(120, 120, 120);
constexpr COLORREF kCheckedMovingColour = RGB(120, 255, 150);
constexpr COLORREF kCheckedColour = RGB(60, 200, 90);

std::string TextOf(const char* text) { return text ? text : ""; }

// Ground states in which a checked flight is moving on the ground.
bool IsMovingOnGround(const std::string& state) {
  return state == "PUSH" || state == "TAXI" || state == "ARR" || state == "TAXIIN";
}

// The route item's colour by route kind, brighter while the route is shown.
COLORREF RouteColour(int kind, bool shown) {
  switch (kind) {
    case 2: return shown ? RGB(90, 140, 255) : RGB(55, 80, 140);
    case 3: return shown ? RGB(230, 170, 40) : RGB(120, 95, 35);
    default: return shown ? RGB(60, 200, 90) : RGB(40, 110, 60);
  }
}

// A status label takes precedence over the check box, which is shown only for a callsign that has
// no label but is in ftgTagChecks.
void FillStatusItem(const std::string& callsign, RevaDiridPlugIn::CFlightPlan flightPlan,
                    char itemString[16], int* colorCode, COLORREF* rgb) {
  if (const auto label = ftgStatusLabels.find(callsign); label != ftgStatusLabels.end()) {
    const FtgStatusLabel& l = label->second;
    // The host timer flips tagBlinkPhase, so a blinking label alternates between its two colours
    // from one timer call to the next.
    const COLORREF colour = l.blinks && tagBlinkPhase ? l.blinkColour : l.colour;
    CopyTagText(l.text, colour, l.applyColour, itemString, colorCode, rgb);
    return;
  }
  const auto check = ftgTagChecks.find(callsign);
  if (check == ftgTagChecks.end()) return;
  // Values below 2 show the empty box; from 2 upwards the box is ticked and the ground state picks
  // its green.
  if (check->second < 2) {
    CopyTagText("[ ]", kUncheckedColour, true, itemString, colorCode, rgb);
    return;
  }
  // Without a valid flight plan the state stays empty, which gives the colour for a flight that is
  // not moving.
  const std::string state = flightPlan.IsValid() ? TextOf(flightPlan.GetGroundState()) : "";
  CopyTagText("[x]", IsMovingOnGround(state) ? kCheckedMovingColour : kCheckedColour, true, itemString,
              colorCode, rgb);
}

void FillRouteItem(const std::string& callsign, char itemString[16], int* colorCode, COLORREF* rgb) {
  const auto label = ftgStatusLabels.find(callsign);
  if (label == ftgStatusLabels.end() || label->second.route.empty()) return;
  CopyTagText(label->second.route, RouteColour(label->second.routeKind, ftgShownRoutes.count(callsign) > 0),
              true, itemString, colorCode, rgb);
}

}  // namespace

void CopyTagText(const std::string& text, COLORREF colour, bool apply, char itemString[16],
                 int* colorCode, COLORREF* rgb) {
  if (itemString) {
    // A text of 20 bytes is cut to its first 15, with the zero at index 15; one of 4 bytes gets it
    // at index 4.
    const std::size_t length = std::min(text.size(), kTagTextMax);
    std::memcpy(itemString, text.data(), length);
    itemString[length] = '\0';
  }
  // Without apply the text is already written, but the host's colours stay untouched.
  if (!apply) return;
  if (colorCode) *colorCode = RevaDiridPlugIn::TAG_COLOR_RGB_DEFINED;
  if (rgb) *rgb = colour;
}

void FillTagItem(RevaDiridPlugIn::CFlightPlan flightPlan, RevaDiridPlugIn::CRadarTarget target,
                 int itemCode, int, char itemString[16], int* colorCode, COLORREF* rgb, double*) {
  std::string callsign;
  // The radar target is asked only when the flight plan is invalid; a valid plan with an empty
  // callsign does not fall back to it.
  if (flightPlan.IsValid()) callsign = TextOf(flightPlan.GetCallsign());
  else if (target.IsValid()) callsign = TextOf(target.GetCallsign());
  if (callsign.empty()) return;
  if (itemCode == kTagItemFtgStatus) FillStatusItem(callsign, flightPlan, itemString, colorCode, rgb);
  else if (itemCode == kTagItemFtgRoute) FillRouteItem(callsign, itemString, colorCode, rgb);
}

bool IsFtgTagFunction(int functionId) { return functionId >= 7121 && functionId <= 7139; }

void RunTagFunction(RevaDiridPlugIn::CPlugIn* plugin, int functionId, const char* itemString, POINT, RECT area) {
  // Both handlers take the plug-in by reference, so a null pointer must stop here.
  if (!plugin) return;
  const std::string item = TextOf(itemString);
  if (IsFtgTagFunction(functionId))
    OnFtgFunction(*plugin, functionId, item, area);
  else
    HandlePopupFunction(*plugin, functionId, item, area);
}
