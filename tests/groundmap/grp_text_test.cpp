// The GRP map text's small readers: coordinates, fields, colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "groundmap/grp_text.h"

namespace {

TEST(ParseGrpCoordinate, ReadsBothNotations) {
  struct Case {
    std::string text;
    std::string error;
    double degrees;
  } cases[] = {
      {"N043.06.25.148", "", 43 + 6 / 60.0 + 25.148 / 3600},
      {"W077.41.16.623", "", -(77 + 41 / 60.0 + 16.623 / 3600)},
      {"S33.30.00.000", "", -33.5},
      {"E017.12.0", "", 17.2},
      {"N52.5", "bad", 0},  // the pattern needs three numbers
      {"n43.06.25.1", "bad", 0},  // lower case is no hemisphere letter
      {"43.106878", "", 43.106878},
      {"-77.5", "", -77.5},
      {" 1e1", "", 10},
      {"1.5x", "bad", 0},
      {"1.5\r", "bad", 0},  // nothing may be left over
      {"", "empty", 0},
      {"nan", "bad", 0},
      {"inf", "bad", 0},
      {"1e300", "bad", 0},  // could not be written to a millionth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GrpCoordinate parsed = ParseGrpCoordinate(c.text);
    EXPECT_EQ(parsed.error, c.error);
    if (c.error.empty()) {
      EXPECT_NEAR(parsed.degrees, c.degrees, 1e-12);
    }
  }
}

TEST(SplitAtColons, KeepsEmptyFields) {
  using Fields = std::vector<std::string_view>;
  EXPECT_EQ(SplitAtColons(""), Fields{""});
  EXPECT_EQ(SplitAtColons("a"), Fields{"a"});
  EXPECT_EQ(SplitAtColons("a::b:"), (Fields{"a", "", "b", ""}));
}

TEST(LookupGrpColor, FindsDefinitionsByTrimmedLowerCaseName) {
  const GrpColorDefs defs = {{"runway", "rgb(1,2,3)"}};
  EXPECT_EQ(LookupGrpColor(defs, "runway"), "rgb(1,2,3)");
  EXPECT_EQ(LookupGrpColor(defs, " RunWay\t"), "rgb(1,2,3)");
  EXPECT_EQ(LookupGrpColor(defs, "taxiway"), "#888");
  EXPECT_EQ(LookupGrpColor(defs, ""), "#888");
}

}  // namespace
