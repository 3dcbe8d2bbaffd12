// The colours of an aircraft's tag, apart from the radar picture so the tag
// label can draw with them without including the picture that includes it.
#pragma once

#include "platform/gdi/wintypes.h"

// Colours a test may look for in a tag.
inline constexpr COLORREF kCallsignColour = RGB(120, 230, 150);
inline constexpr COLORREF kDetailColour = RGB(190, 200, 210);
inline constexpr COLORREF kTagItemDefaultColour = RGB(230, 230, 140);
inline constexpr COLORREF kTagBox = RGB(0, 0, 0);
inline constexpr COLORREF kTagLightBox = RGB(255, 255, 255);
inline constexpr COLORREF kTagBorder = RGB(80, 90, 102);
