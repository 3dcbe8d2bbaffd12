// The records of drawn calls, apart from recording.h so the registry can
// keep a context's record without including the calls that start and stop it.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

namespace gdirecord {

enum class Shape {
  kLine,           // LineTo: points = from, to
  kPolyline,       // points as given
  kPolygon,        // points as given
  kRectangle,      // points = (left, top), (right, bottom) as given
  kEllipse,        // points = (left, top), (right, bottom) as given
  kFillRect,       // points = (left, top), (right, bottom); brush = the one passed
  kText,           // TextOutA: points = (x, y); text
  kDrawText,       // DrawTextA: points = (left, top), (right, bottom); text
  kBitBlt,         // points = destination (x, y), (x + width, y + height)
  kAlphaBlend,     // points = destination (x, y), (x + width, y + height)
  kMemoryContext,  // CreateCompatibleDC made a context like this one; no points
};

// The pen selected when the call was made, as it was created: the style bits
// given to CreatePen or ExtCreatePen (PS_GEOMETRIC, PS_DASH, PS_ENDCAP_FLAT,
// ...), its width after the layer's limits, its colour. Stock pens have style
// PS_SOLID (the null pen PS_NULL) and width 1.
struct Pen {
  bool draws = true;
  int style = 0;
  int width = 1;
  COLORREF colour = 0;
};

struct Brush {
  bool draws = true;
  COLORREF colour = 0;
};

struct Call {
  Shape shape = Shape::kLine;
  Pen pen;
  Brush brush;
  std::vector<POINT> points;
  // Text calls only: the text as given (Windows-1252), and the context's text
  // state and font at that moment.
  std::string text;
  COLORREF textColour = 0;
  UINT textAlign = 0;
  int bkMode = 0;
  int fontHeight = 0;  // cell height in pixels
  bool fontBold = false;
};

}  // namespace gdirecord
