// Service text on its way to the log, the chat and the screen.
#include <gtest/gtest.h>

#include <string>

#include "util/service_text.h"

namespace {

TEST(ServiceText, CutsNeverSplitACharacter) {
  const std::string e = "\xC3\xA9";          // two bytes
  const std::string check = "\xE2\x9C\x93";  // three bytes
  struct Case {
    std::string text;
    // Counted in bytes: "ab" plus the two-byte e needs 4, so a cap of 3 falls back to "ab".
    std::size_t max;
    std::string cut;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab" + e, 3, "ab"},
      {"ab" + e, 4, "ab" + e},
      {"a" + check + "b", 3, "a"},
      {"a" + check + "b", 4, "a" + check},
      {check, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutAtCharBoundary(c.text, c.max), c.cut) << c.text << " / " << c.max;
}

TEST(ServiceText, ControlBytesGoAndLongTextIsMarkedWithinTheCap) {
  EXPECT_EQ(CleanServiceText("r7\r\n2024-01-01 00:00:00 UTC  forged"), "r72024-01-01 00:00:00 UTC  forged");
  // The explicit length of 10 carries the text past its NUL; only the escape byte itself goes, its
  // "[31m" stays.
  EXPECT_EQ(CleanServiceText(std::string("a\0b\x1b[31mc\x7F", 10)), "ab[31mc");
  EXPECT_EQ(CleanServiceText("short", 10), "short");
  EXPECT_EQ(CleanServiceText(std::string(20, 'x'), 10), "xxxxxxx...");
  // Twelve bytes against a cap of 10: the dots leave 7, which would halve the fourth character, so
  // three remain and the result is 9 bytes.
  EXPECT_EQ(CleanServiceText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10), "\xC3\xA9\xC3\xA9\xC3\xA9...");
  const std::string huge(1 << 20, 'y');
  // One-byte characters fill the default cap exactly, dots included.
  EXPECT_EQ(CleanServiceText(huge).size(), kServiceTextCap);
}

}  // namespace
