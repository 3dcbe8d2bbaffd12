/*
 * Checks the text rules by which airports, runways and their items are named and looked up.
 * Composite keys join an airport and an item with the 0x1F character, and the tests follow a key
 * from joining through splitting to its display form. Airport codes and runway names each have a
 * normalizer, which maps variants to one spelling, and a separate plausibility check, which only
 * accepts or rejects. The functions are called on plain strings, so no test depends on shared
 * state or on the order of the others.
 */
#include "state/keys.h"

#include <gtest/gtest.h>

TEST(CompositeKeys, JoinSplitAndDisplay) {
  const std::string key = MakeCompositeKey("EDDF", "B1");
  // The literal is split after the separator because B is a hex digit and would otherwise become
  // part of the escape.
  EXPECT_EQ(key, std::string("EDDF\x1F" "B1"));
  EXPECT_EQ(SplitCompositeKey(key), "EDDF");
  EXPECT_EQ(CompositeKeyItem(key), "B1");
  EXPECT_EQ(KeyForDisplay(key), "EDDF/B1");

  // An empty airport gives a key that starts with the separator.
  EXPECT_EQ(MakeCompositeKey("", "X"), std::string("\x1FX"));
  EXPECT_EQ(SplitCompositeKey(MakeCompositeKey("", "X")), "");
  // Without a separator the whole key is the airport part.
  EXPECT_EQ(SplitCompositeKey("EDDF"), "EDDF");
  // Two separators: the airport is the text before the first.
  EXPECT_EQ(SplitCompositeKey("A\x1F" "B\x1F" "C"), "A");
  // Display replaces each separator with a slash, whereas the split above stops at the first one.
  EXPECT_EQ(KeyForDisplay("A\x1F" "B\x1F" "C"), "A/B/C");
  EXPECT_EQ(KeyForDisplay("plain"), "plain");
}

TEST(IcaoAliases, RetiredCodesMapToCurrentOnesExactly) {
  EXPECT_EQ(NormalizeIcao("UTTT"), "UZTT");
  EXPECT_EQ(NormalizeIcao("OKBK"), "OKKK");
  EXPECT_EQ(NormalizeIcao("UTSR"), "UZSR");
  EXPECT_EQ(NormalizeIcao("UTTC"), "UZTC");
  EXPECT_EQ(NormalizeIcao("uttt"), "uttt");  // case-sensitive
  // A current code passes through unchanged, so normalizing twice gives the same result as
  // normalizing once.
  EXPECT_EQ(NormalizeIcao("UZTT"), "UZTT");
  EXPECT_EQ(NormalizeIcao(""), "");
  EXPECT_EQ(NormalizeIcao(" UTTT"), " UTTT");  // no trimming

  // Both sides compare as equal once the retired code is mapped, but the comparison stays
  // case-sensitive.
  EXPECT_TRUE(SameAirportCode("UTTT", "UZTT"));
  EXPECT_TRUE(SameAirportCode("EDDF", "EDDF"));
  EXPECT_FALSE(SameAirportCode("eddf", "EDDF"));
}

TEST(IcaoAliases, AllTwentyThreePairs) {
  const char* pairs[][2] = {
      {"OKBK", "OKKK"}, {"UTSB", "UZSB"}, {"UTFF", "UZFF"}, {"UTFA", "UZFA"}, {"UTSK", "UZSK"},
      {"UTFK", "UZFK"}, {"UTFN", "UZFN"}, {"UTSL", "UZSL"}, {"UTNM", "UZNM"}, {"UTNN", "UZNN"},
      {"UTSS", "UZSS"}, {"UTSA", "UZSA"}, {"UTNT", "UZNT"}, {"UTST", "UZST"}, {"UTSH", "UZSH"},
      {"UTNU", "UZNU"}, {"UTSU", "UZSU"}, {"UTSM", "UZSM"}, {"UTTT", "UZTT"}, {"UTSN", "UZSN"},
      {"UTSO", "UZSO"}, {"UTSR", "UZSR"}, {"UTTC", "UZTC"}};
  for (const auto& pair : pairs) EXPECT_EQ(NormalizeIcao(pair[0]), pair[1]) << pair[0];
}

TEST(RunwayNames, CanonicalDesignators) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"9l", "09L"},  {"09", "09"},     {"27 R", "27R"}, {"-09/L", "09L"}, {"36C", "36C"},
      {"4G", "04G"},  {"RWY 27R", ""},  {"37", ""},      {"00", ""},       {"09LL", ""},
      {"123", ""},    {"09X", ""},      {"", ""},        {"L", ""},        {"1", "01"},
      {"36", "36"},   {"\xC3\xA9" "18", "18"},
  };
  // A result is two digits from 01 to 36 with at most one suffix letter. Spaces, dashes, slashes
  // and non-ASCII bytes are dropped first, so "-09/L" becomes 09L and "4G" is padded to 04G. What
  // still does not fit, such as 37 or 09LL, gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(NormalizeRunwayName(c.input), c.expected) << c.input;
}

TEST(RunwayNames, OnlyShortVisibleNamesAreKept) {
  for (const char* name : {"04/22", "07C/25C", "18", "H1 north"}) EXPECT_TRUE(IsPlausibleRunwayName(name)) << name;
  // The limit of 32 characters is inclusive.
  EXPECT_TRUE(IsPlausibleRunwayName(std::string(32, 'R')));
  EXPECT_FALSE(IsPlausibleRunwayName(std::string(33, 'R')));
  EXPECT_FALSE(IsPlausibleRunwayName(""));
  EXPECT_FALSE(IsPlausibleRunwayName("25C\r\nforged"));
  EXPECT_FALSE(IsPlausibleRunwayName("25C\x1b[5m"));
  // Here the non-ASCII bytes make the name fail, although NormalizeRunwayName drops them and
  // returns 18.
  EXPECT_FALSE(IsPlausibleRunwayName("\xC3\xA9" "18"));
}

TEST(AirportCodes, OnlyShortAlphanumericCodesGoIntoPaths) {
  EXPECT_TRUE(IsPlausibleAirportCode("EDDF"));
  EXPECT_TRUE(IsPlausibleAirportCode("K1"));
  EXPECT_TRUE(IsPlausibleAirportCode("ABCDEFGH"));
  EXPECT_FALSE(IsPlausibleAirportCode("E"));
  EXPECT_FALSE(IsPlausibleAirportCode("ABCDEFGHI"));
  // A slash or a dot would change which path the code forms, so only letters and digits pass, two
  // to eight of them.
  EXPECT_FALSE(IsPlausibleAirportCode("ED/F"));
  EXPECT_FALSE(IsPlausibleAirportCode("../x"));
  EXPECT_FALSE(IsPlausibleAirportCode("ED DF"));
  EXPECT_FALSE(IsPlausibleAirportCode(""));
}
