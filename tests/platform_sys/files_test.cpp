// File stamps, whole-file reads and the atomic replace.
#include "platform/sys/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

// The mask drops the file type and keeps the permission bits, so the result compares directly with
// 0600. A missing file gives 0.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void SetModificationTime(const std::string& path, long long seconds, long nanoseconds) {
  // UTIME_OMIT leaves the access time alone; only the modification time is set.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileStamp, MissingFileHasTheZeroStamp) {
  TempDir dir;
  EXPECT_EQ(GetFileStamp(dir.File("none")), FileStamp{});
}

// Changes one property at a time. Each write moves the modification time, so it is set back to the
// same nanosecond before comparing, which leaves the size or the identity as the only difference.
TEST(FileStamp, TimeInNanosecondsSizeAndIdentity) {
  TempDir dir;
  const std::string path = dir.File("f");
  WriteFileOrDie(path, "abc");
  SetModificationTime(path, 1700000000, 123456789);
  const FileStamp stamp = GetFileStamp(path);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 3u);
  // Seconds times 10^9 plus the nanoseconds: 1700000000 and 123456789 join into one number.
  EXPECT_EQ(stamp.lastWriteTime, 1700000000123456789ull);

  SetModificationTime(path, 1700000000, 123456790);
  EXPECT_NE(GetFileStamp(path), stamp) << "one nanosecond apart";
  SetModificationTime(path, 1700000000, 123456789);
  EXPECT_EQ(GetFileStamp(path), stamp);

  WriteFileOrDie(path, "abcd");
  SetModificationTime(path, 1700000000, 123456789);
  EXPECT_NE(GetFileStamp(path), stamp) << "same time, other size";

  const FileStamp replaced = GetFileStamp(path);
  // Created while the old file still exists, so the two cannot share an inode number; the rename
  // then puts the new one under the old path.
  WriteFileOrDie(dir.File("new"), "abcd");
  SetModificationTime(dir.File("new"), 1700000000, 123456789);
  ASSERT_EQ(::rename(dir.File("new").c_str(), path.c_str()), 0);
  EXPECT_NE(GetFileStamp(path), replaced) << "same time and size, but another file";
}

// The result is 1 for a file read, 0 for a missing one and -1 for a path that exists but cannot be
// read as a file. The text starts as "stale" to show that a failed read empties it.
TEST(ReadWholeFile, ReadMissingAndUnreadable) {
  TempDir dir;
  std::string out = "stale";
  EXPECT_EQ(ReadWholeFile(dir.File("none"), out), 0);
  EXPECT_EQ(out, "");

  // The length is given because the text holds a zero byte, where a plain literal would stop: a,
  // CR, LF, b, NUL, c make 6.
  const std::string bytes("a\r\nb\0c", 6);
  WriteFileOrDie(dir.File("f"), bytes);
  EXPECT_EQ(ReadWholeFile(dir.File("f"), out), 1);
  EXPECT_EQ(out, bytes);

  WriteFileOrDie(dir.File("empty"), "");
  // Only the result tells an empty file from a missing one; the text is "" for both.
  EXPECT_EQ(ReadWholeFile(dir.File("empty"), out), 1);
  EXPECT_EQ(out, "");

  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("folder"), out), -1);
  EXPECT_EQ(out, "");
}

TEST(ReplaceFileAtomically, CreatesAndReplacesWhole) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  EXPECT_TRUE(WriteFileAtomically(path, "first"));
  EXPECT_EQ(ReadFileOrEmpty(path), "first");
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_TRUE(WriteFileAtomically(path, "second, longer"));
  EXPECT_EQ(ReadFileOrEmpty(path), "second, longer");
  EXPECT_FALSE(FileExists(path + ".tmp"));
}

// A rename needs write permission on the folder, not on the file it replaces, so mode 0444 alone
// would not stop a replace; the refusal has to come from a check of the destination.
TEST(ReplaceFileAtomically, RefusesAReadOnlyDestinationAndKeepsIt) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  WriteFileOrDie(path, "kept");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::string error;
  EXPECT_FALSE(ReplaceFileAtomically(path, "lost", 0644, &error));
  EXPECT_NE(error.find("not writable"), std::string::npos) << error;
  EXPECT_EQ(ReadFileOrEmpty(path), "kept");
  EXPECT_FALSE(FileExists(path + ".tmp"));
}

TEST(ReplaceFileAtomically, RefusesAFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("x").c_str(), 0755), 0);
  EXPECT_FALSE(WriteFileAtomically(dir.File("x"), "data"));
  EXPECT_FALSE(FileExists(dir.File("x.tmp")));
}

TEST(ReplaceFileAtomically, SecretsStayOwnerOnlyAndPermissionsNeverWiden) {
  TempDir dir;
  const std::string token = dir.File("varnoke-token.txt");
  // A leftover temporary with wide permissions: the mode passed when opening a file counts only if
  // the file is created, so reusing this one as it is would carry 0666 over to the token.
  WriteFileOrDie(token + ".tmp", "left over");
  ASSERT_EQ(::chmod((token + ".tmp").c_str(), 0666), 0);
  EXPECT_TRUE(WriteFileAtomically(token, "abc\r\n", 0600));
  EXPECT_EQ(ModeOf(token), 0600u);

  const std::string open = dir.File("open");
  WriteFileOrDie(open, "x");
  ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
  EXPECT_TRUE(WriteFileAtomically(open, "y", 0600));
  EXPECT_EQ(ModeOf(open), 0600u) << "a secret tightens an open file";

  const std::string narrow = dir.File("narrow");
  WriteFileOrDie(narrow, "x");
  ASSERT_EQ(::chmod(narrow.c_str(), 0600), 0);
  // Called without a mode, which gave a new file 0644 in the test above; the existing 0600 is
  // narrower and wins.
  EXPECT_TRUE(WriteFileAtomically(narrow, "y"));
  EXPECT_EQ(ModeOf(narrow), 0600u) << "the user's narrower mode is kept";
}

namespace {
// Carries the mode from the hook to the test. It starts at 0, so a hook that never ran fails the
// 0600 check.
unsigned temporaryMode = 0;
void RecordTemporaryMode(const std::string& temporary) { temporaryMode = ModeOf(temporary); }
}  // namespace

TEST(ReplaceFileAtomically, TheTemporaryOfASecretIsOwnerOnlyToo) {
  TempDir dir;
  SetReplaceInterruptHookForTest(RecordTemporaryMode);
  const bool written = WriteFileAtomically(dir.File("varnoke-token.txt"), "abc\r\n", 0600);
  // Removed before the checks, so that later replaces in this process run without the hook.
  SetReplaceInterruptHookForTest(nullptr);
  EXPECT_TRUE(written);
  EXPECT_EQ(temporaryMode, 0600u);
}

// Both separators count, and a bare name gives the current folder.
TEST(FolderOfPath, Forms) {
  EXPECT_EQ(FolderOfPath("/a/b/c.json"), "/a/b");
  EXPECT_EQ(FolderOfPath("C:\\x\\y.dll"), "C:\\x");
  EXPECT_EQ(FolderOfPath("plain"), ".");
}
