// Rounds a route's corners: the taxi network's centrelines meet at sharp
// corners that no aircraft can follow, so each corner becomes an arc that
// stays within kCornerDeviation of the corner. Heading then follows the
// line, and the speed through a turn its radius. Every distance along the
// route (sections, holds, marks, nodes) moves with the line.
#pragma once

#include "sim/route.h"

// How far an arc may pass inside a corner of the centreline.
inline constexpr double kCornerDeviation = 2.5;

// Rounds the corners of `route` beyond `from` (the part up to `from` stays as
// it is, so an aircraft already on it is not moved). Corners where the way
// turns back (a push-back's end, a turn of more than 150 degrees) stay sharp:
// the aircraft stops there or crawls round.
void SmoothRoute(Route& route, double from = 0);
