/*
 * Finds which section covers a distance along a route; PhaseAt calls SectionAt only when sections
 * exist.
 */
#include "sim/route.h"

const RouteSection& Route::SectionAt(double s) const {
  // Starts must ascend: with starts 0, 50 and 90, distance 50 gives the second section and a
  // negative one the first.
  std::size_t i = 0;
  while (i + 1 < sections.size() && sections[i + 1].start <= s) ++i;
  return sections[i];
}

Phase Route::PhaseAt(double s) const { return sections.empty() ? Phase::kTaxi : SectionAt(s).phase; }
