// Where a screen looks: a centre, a scale in metres per pixel and a rotation
// (the bearing that points up), over a flat local projection of the earth
// around the centre. Plenty for an airport; the host answers
// ConvertCoordFromPositionToPixel and ConvertCoordFromPixelToPosition with it.
#pragma once

#include "platform/gdi/wintypes.h"

struct Projection {
  double centreLat = 0;
  double centreLon = 0;
  double metresPerPixel = 2.5;
  double rotationDeg = 0;  // bearing shown straight up; 0: north up
  int width = 0;           // pixels of the radar area; the centre lies at (width / 2, height / 2)
  int height = 0;
};

// A pixel with its fraction, for drawing.
struct PixelPoint {
  double x = 0;
  double y = 0;
};

PixelPoint PositionToPixelExact(const Projection& projection, double lat, double lon);

// The whole pixel a position falls on (rounded to the nearest).
POINT PositionToPixel(const Projection& projection, double lat, double lon);

// The position of a whole pixel; PositionToPixel gives that pixel back.
void PixelToPosition(const Projection& projection, POINT pixel, double* lat, double* lon);

// The screen direction of a true bearing, as a unit step (x right, y down).
PixelPoint BearingOnScreen(const Projection& projection, double bearingDeg);
