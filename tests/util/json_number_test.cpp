// Numbers written as JSON text must read exactly as the JSON library dumps
// them: the traffic document is compared byte for byte with the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "util/json_number.h"

namespace {

std::string Real(double value) {
  std::string out;
  AppendJsonReal(out, value);
  return out;
}

std::string Library(double value) { return nlohmann::json(value).dump(); }

TEST(JsonNumber, RealsReadAsTheLibraryWritesThem) {
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {50.0, "50.0"},
      {50.0333, "50.0333"},
      {-77.66708, "-77.66708"},
      {82.49268, "82.49267999999999"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},  // four zeros after the point: still plain
      {0.00001, "1e-05"},
      {-2.5e-7, "-2.5e-07"},
      {123456789012345.0, "123456789012345.0"},  // the point after 15 digits
      {1e15, "1e+15"},
      {1.5e20, "1.5e+20"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {kInf, "null"},
      {-kInf, "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real(c.value), c.text) << c.text;
    EXPECT_EQ(Real(c.value), Library(c.value)) << c.text;
  }
}

// Positions as the traffic document rounds them (five decimals), across the
// whole range of latitudes and longitudes, and reals of any size. (The
// library's digits are not always the shortest: 82.49268 is written
// 82.49267999999999.)
TEST(JsonNumber, RoundedPositionsAndRandomRealsMatchTheLibrary) {
  std::mt19937_64 random(20261212);
  std::uniform_int_distribution<long long> grid(-18'000'000, 18'000'000);
  for (int i = 0; i < 200'000; ++i) {
    const double value = std::round(static_cast<double>(grid(random)) / 100000.0 * 100000.0) / 100000.0;
    ASSERT_EQ(Real(value), Library(value)) << value;
  }
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t raw = bits(random);
    double value;
    static_assert(sizeof value == sizeof raw);
    std::memcpy(&value, &raw, sizeof value);
    ASSERT_EQ(Real(value), Library(value)) << raw;
  }
}

TEST(JsonNumber, IntegersInDecimal) {
  for (long long value : {0LL, 7LL, -20LL, 41000LL, std::numeric_limits<long long>::min(),
                          std::numeric_limits<long long>::max()}) {
    std::string out = "x";
    AppendJsonInteger(out, value);
    EXPECT_EQ(out, "x" + nlohmann::json(value).dump());
  }
}

}  // namespace
