// Contrast between two colours as the accessibility guidelines measure it:
// 1 (the same) to 21 (black on white). Labels need 4.5 or more to read.
#pragma once

#include <cmath>

#include "platform/gdi/wintypes.h"

inline double RelativeLuminance(COLORREF colour) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
         0.0722 * channel(GetBValue(colour));
}

inline double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline constexpr double kLegibleContrast = 4.5;
