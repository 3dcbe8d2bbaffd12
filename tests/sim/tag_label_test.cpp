// Where the host puts an aircraft's tag: beside it, clear of the other tags
// and aircraft when there is room on the screen.
#include <gtest/gtest.h>

#include "sim/contrast.h"
#include "sim/tag_label.h"

namespace {

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Box(POINT corner, SIZE size) { return RECT{corner.x, corner.y, corner.x + size.cx, corner.y + size.cy}; }

constexpr RECT kScreen{0, 0, 400, 300};
constexpr SIZE kTag{80, 31};

TEST(TagPlacement, RightAboveTheAircraftWhenThatIsFree) {
  const POINT at{200, 150};
  const POINT corner = PlaceTag(at, kTag, {RECT{196, 146, 205, 155}}, kScreen);
  EXPECT_EQ(corner.x, 207);
  EXPECT_EQ(corner.y, 150 - 31 + 6);
}

TEST(TagPlacement, KeepsOffTagsAndAircraftAlreadyThereAndInsideTheScreen) {
  const POINT at{200, 150};
  // Another tag where this one would go first, another aircraft where it
  // would go next.
  const std::vector<RECT> taken = {RECT{196, 146, 205, 155}, RECT{210, 110, 290, 141}, RECT{215, 160, 224, 169}};
  const RECT placed = Box(PlaceTag(at, kTag, taken, kScreen), kTag);
  for (const RECT& r : taken) EXPECT_FALSE(Overlap(placed, r));
  EXPECT_LT(placed.right, 200) << "the left side was free";

  // At the right edge of the screen: the left side.
  const RECT edge = Box(PlaceTag(POINT{390, 150}, kTag, {}, kScreen), kTag);
  EXPECT_LE(edge.right, kScreen.right);
  EXPECT_GE(edge.left, 0);
}

TEST(TagPlacement, NoRoomAnywhereKeepsTheFirstPlace) {
  const POINT corner = PlaceTag(POINT{200, 150}, kTag, {RECT{0, 0, 400, 300}}, kScreen);
  EXPECT_EQ(corner.x, 207);
}

TEST(TagColours, EveryTextColourReadsOnTheBoxItGets) {
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        const COLORREF text = RGB(r, g, b);
        EXPECT_GE(ContrastRatio(text, TagBackgroundFor(text)), kLegibleContrast) << r << "," << g << "," << b;
      }
}

}  // namespace
