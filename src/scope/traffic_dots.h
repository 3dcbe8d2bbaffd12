// Traffic status dots: beside every aircraft whose pilot runs the pilot
// client, and every aircraft with a follow-the-greens request or session, a
// small dot; a ring around it tells the FTG state (requested, active, another
// controller's, a handoff offered to this controller, an action the service
// has not answered). A click on the dot opens the flight's FTG menu (ftg/).
// DrawTrafficDots (scope_marks.h) draws them; the pieces below are what it
// decides, on plain tables.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/wintypes.h"
#include "state/ftg_state.h"

// The FTG tables of one draw, by callsign: 2 for a callsign of some
// airport's "active" (whatever the airport order), else 1 for one of some
// "requests"; the owner is an active session's "by", else the request's
// "reqBy", only when not empty.
struct TrafficDotStatus {
  std::unordered_map<std::string, int> status;
  std::unordered_map<std::string, std::string> owner;
};
// Only the callsigns of `onRadar` are entered when it is given: a draw
// looks up the aircraft on the radar only, of thousands of sessions listed.
TrafficDotStatus BuildTrafficDotStatus(const std::unordered_map<std::string, FtgServerState>& states,
                                       const std::unordered_set<std::string>* onRadar = nullptr);

// Callsigns whose session is offered to `me` ("ho"); none when `me` is empty.
// Of the callsigns of `onRadar` only, when it is given.
std::unordered_set<std::string> HandoffsOfferedTo(const std::unordered_map<std::string, FtgServerState>& states,
                                                  const std::string& me,
                                                  const std::unordered_set<std::string>* onRadar = nullptr);

// The ring around a dot; kind none draws none.
struct TrafficDotRing {
  enum Kind { kNone, kSolid, kDashed } kind = kNone;
  int width = 0;
  COLORREF colour = 0;
};

// What one aircraft's dot looks like.
struct TrafficDotLook {
  COLORREF fill = 0;
  TrafficDotRing ring;
};

// The colours the controller set for FTG ("ftgColActive", "ftgColDraft",
// "ftgColHandoff").
struct TrafficDotColours {
  COLORREF active = RGB(60, 200, 120);
  COLORREF draft = RGB(110, 175, 235);
  COLORREF handoff = RGB(230, 130, 245);
};

inline constexpr COLORREF kDotRequestRing = RGB(232, 166, 60);

// The dot of an aircraft with FTG `status` (0 none, 1 requested, 2 active)
// and `owner`, as seen by `me`: filled for a handoff to me, a draft or else
// active; ringed only with a status or a handoff to me.
TrafficDotLook ChooseTrafficDotLook(int status, const std::string& owner, const std::string& me, bool handoffToMe,
                                    bool draft, const TrafficDotColours& colours);
