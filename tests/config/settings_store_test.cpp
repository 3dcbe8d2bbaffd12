// settings.json and the token file on disk: loading, saving, merging outside
// edits, watching, and the messages for broken files.
#include "config/settings_store.h"
#include "support/test_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "config/settings.h"
#include "config/settings_apply.h"
#include "settings_fixture.h"
#include "state/shared_state.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

// Shared ending of the messages for a settings.json that can't be used; the tests below append it
// to the specific cause.
const std::string kFix = ". Fix and save it; nothing is written to it until then.";

class SettingsFiles : public SettingsFolder {
 protected:
  // Loads both files and returns the chat lines the load asks for.
  std::vector<std::string> Load() { return SettingsLoadMessages(LoadSettings()); }

  // Writes `text` as an editor outside the plug-in would, with a modification
  // time of its own, so the change is seen however coarse the file clock is.
  void EditOutside(const std::string& text) {
    // The write sets the current time, so the stamp has to be replaced after it.
    WriteFileOrDie(SettingsPath(), text);
    // Static, so the count runs on across tests in one process and no two edits get the same time.
    static long long next = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time is set, one second
    // later with each call.
    const timespec times[2] = {{0, UTIME_OMIT}, {2000000000 + ++next, 0}};
    // A failed ASSERT in a helper leaves only the helper, not the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, SettingsPath().c_str(), times, 0), 0);
  }

  json SettingsOnDisk() { return json::parse(ReadFileOrEmpty(SettingsPath())); }

  // Two watcher steps, as two host-timer calls make them; true when a reload
  // became due (and was done, as the plug-in does).
  bool WatchTwice() {
    // A change must be sighted twice with the same stamp before it counts as settled, hence two
    // steps. watchMessages is replaced only when a reload happens, so check the return value
    // before reading it.
    bool reloaded = false;
    for (int call = 0; call < 2; ++call) {
      if (SettingsFileChangeSettled()) {
        reloaded = true;
        watchMessages = Load();
      }
    }
    return reloaded;
  }

  std::vector<std::string> watchMessages;
};

}  // namespace

// A missing settings.json is no error: the load says nothing and the save writes the whole default
// document. With an empty token no token file is created, and no temporary file stays behind.
TEST_F(SettingsFiles, FirstStartWritesEveryDefaultAndNoTokenFile) {
  EXPECT_TRUE(Load().empty());
  EXPECT_FALSE(settingsStore.settingsBroken);
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()),
            ReadFileOrEmpty(std::string(VARNOKE_SOURCE_DIR) +
                            "/tests/config/golden/settings-default.json"));
  EXPECT_FALSE(FileExists(TokenPath()));
  EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
  EXPECT_FALSE(WatchTwice()) << "the plug-in's own save is no outside edit";
}

// The byte order mark, the blanks around the token, the carriage return and the second line are
// all skipped on reading. Since the token in use equals tokenInFile, the save leaves the file byte
// for byte as it was.
TEST_F(SettingsFiles, TokenFileWithMarkBlanksAndASecondLine) {
  WriteFileOrDie(TokenPath(), "\xEF\xBB\xBF  abc \r\ndef");
  EXPECT_TRUE(Load().empty());
  EXPECT_EQ(Token(), "abc");
  EXPECT_EQ(settingsStore.tokenInFile, "abc");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "\xEF\xBB\xBF  abc \r\ndef") << "nothing to rewrite";
  EXPECT_FALSE(SettingsOnDisk().contains("token"));
}

// Positions count from 1. In the third-line case column 7 is the 2 standing where a colon belongs,
// and the cut-short text has 9 characters, so its error lies one past the end at column 10. 1e400
// exceeds the range of a double and is reported without a place. The object plus 64 arrays makes
// 65 levels, one over the limit. The oversized text is 1048576 bytes of x plus 9 around them.
TEST_F(SettingsFiles, BrokenFilesAreReportedWithTheirPlaceAndNeverWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty", "", "settings.json: error at line 1, column 1" + kFix},
      {"array", "[]", "settings.json: not a JSON object" + kFix},
      {"text", "\"x\"", "settings.json: not a JSON object" + kFix},
      {"third line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "settings.json: error at line 3, column 7" + kFix},
      {"cut short", "{\"a\": [1,", "settings.json: error at line 1, column 10" + kFix},
      {"comment", "{\"a\": 1 // no\n}", "settings.json: error at line 1, column 9" + kFix},
      {"number too large", "{\"a\": 1e400}", "settings.json: not readable" + kFix},
      {"nested too deep", "{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}",
       "settings.json: nested deeper than 64 levels" + kFix},
      {"too large", "{\"a\": \"" + std::string(1024 * 1024, 'x') + "\"}",
       "settings.json: larger than 1 MB (1048585 bytes)" + kFix},
  };
  for (const Case& c : cases) {
    WriteFileOrDie(SettingsPath(), c.text);
    EXPECT_EQ(Load(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_TRUE(settingsStore.settingsBroken) << c.name;
    // The save must refuse as long as the last load found the file broken, or the user's
    // half-finished edit would be overwritten with the model.
    EXPECT_FALSE(SaveSettings()) << c.name;
    EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), c.text) << c.name;
  }
}

TEST_F(SettingsFiles, AFolderInPlaceOfTheFileCannotBeOpened) {
  // A folder exists under the name but can't be read as a file, so this must not pass for a
  // missing file, which would load silently and be written.
  ASSERT_EQ(::mkdir(SettingsPath().c_str(), 0755), 0);
  EXPECT_EQ(Load(), std::vector<std::string>{"settings.json: could not be opened" + kFix});
  EXPECT_FALSE(SaveSettings());
}

// The text breaks off after a valid barSize of 5, yet barSize stays 3: nothing is applied from a
// file that doesn't parse as a whole. The token file is handled independently of that failure.
TEST_F(SettingsFiles, ABrokenFileKeepsTheModelAndStillTakesTheTokenFile) {
  WriteFileOrDie(TokenPath(), "tok\r\n");
  WriteFileOrDie(SettingsPath(), "{\"barSize\": 5,");
  minZoom = 77;
  Load();
  EXPECT_EQ(Token(), "tok");
  EXPECT_EQ(minZoom, 77);
  EXPECT_EQ(barSize.load(), 3);
}

TEST_F(SettingsFiles, AFixedFileIsPickedUpOnTheSecondSightingAndThenSavedWhole) {
  WriteFileOrDie(SettingsPath(), "");
  Load();
  EXPECT_FALSE(SettingsFileChangeSettled()) << "our own reading is no change";
  EditOutside("{}");
  EXPECT_FALSE(SettingsFileChangeSettled()) << "first sighting waits";
  EXPECT_TRUE(SettingsFileChangeSettled()) << "second sighting reloads";
  EXPECT_TRUE(Load().empty());
  EXPECT_FALSE(settingsStore.settingsBroken);
  // Loading alone doesn't write: the file stays "{}" until the save fills in the members it lacks.
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "{}");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(SettingsOnDisk().size(), 47u);
}

// The second edit carries a new stamp, so the wait begins again and only the third check reports a
// settled change. After the load, that stamp is the known one and the watcher is quiet.
TEST_F(SettingsFiles, AnEditorWritingTwiceIsReadOnceItHoldsStill) {
  Load();
  ASSERT_TRUE(SaveSettings());
  EditOutside("{\"barSize\": 1}");
  EXPECT_FALSE(SettingsFileChangeSettled());
  EditOutside("{\"barSize\": 2}");
  EXPECT_FALSE(SettingsFileChangeSettled()) << "a different stamp starts over";
  EXPECT_TRUE(SettingsFileChangeSettled());
  Load();
  EXPECT_EQ(barSize.load(), 2);
  EXPECT_FALSE(SettingsFileChangeSettled());
}

// The save finds the file changed since it was last read or written and merges: barSize comes from
// the file, autoMode from the model.
TEST_F(SettingsFiles, OutsideEditAndInsideChangeAreBothKept) {
  Load();
  ASSERT_TRUE(SaveSettings());
  json edited = SettingsOnDisk();
  edited["barSize"] = 5;
  EditOutside(edited.dump(2));

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode = true;
  }
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(SettingsOnDisk()["barSize"], 5);
  EXPECT_EQ(SettingsOnDisk()["autoMode"], true);
  EXPECT_EQ(barSize.load(), 5) << "the model adopted the outside value";
  EXPECT_FALSE(WatchTwice()) << "the merged save is our own write";

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = 10;
  }
  ASSERT_TRUE(SaveSettings());
  // The second save has no outside edit to merge. It would put barSize back to 3 had the first one
  // written 5 to the file without also taking it into the model.
  EXPECT_EQ(SettingsOnDisk()["barSize"], 5);
  EXPECT_EQ(SettingsOnDisk()["minZoom"], 10);
}

// 50 in the file against 60 in the model: in a true conflict the model wins, and the outside value
// is lost.
TEST_F(SettingsFiles, BothSidesChangingOneKeyWriteTheModelsValue) {
  Load();
  ASSERT_TRUE(SaveSettings());
  json edited = SettingsOnDisk();
  edited["minZoom"] = 50;
  EditOutside(edited.dump());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    minZoom = 60;
  }
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(SettingsOnDisk()["minZoom"], 60);
}

TEST_F(SettingsFiles, UnknownMembersAreAdoptedSilentlyAndDropped) {
  Load();
  // Both are moved off their defaults and saved first; otherwise a reset to the default could not
  // be told from a value that was merely kept.
  fpMin = true;
  relShow.store(false);
  ASSERT_TRUE(SaveSettings());
  json edited = SettingsOnDisk();
  edited["someday"] = 1;
  // Removing an unchanged member is an outside change, so the merge accepts it. The model falls
  // back to the default, and the member is written again with that value.
  edited.erase("fpMin");
  edited.erase("relShow");
  EditOutside(edited.dump());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode = true;
  }
  ASSERT_TRUE(SaveSettings());
  const json written = SettingsOnDisk();
  EXPECT_FALSE(written.contains("someday"));
  EXPECT_EQ(written["fpMin"], false) << "a removed member returns at its constant default";
  EXPECT_EQ(written["relShow"], true);
  EXPECT_TRUE(TakeSettingsNotices().empty());
}

// Here the bad values arrive through the merge in SaveSettings, not through a load, so their paths
// are queued as a notice. The save still succeeds and writes barSize back as 3.
TEST_F(SettingsFiles, UnusableMembersOfAnOutsideEditAreShownByTheWatcher) {
  Load();
  ASSERT_TRUE(SaveSettings());
  json edited = SettingsOnDisk();
  edited["barSize"] = "huge";
  edited["barColors"]["line"]["on"]["color"] = "#12";
  EditOutside(edited.dump());
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    autoMode = true;
  }
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(TakeSettingsNotices(), std::vector<std::string>{
                                       "settings.json: ignored barSize, barColors.line.on.color"});
  // Taking the notices empties the queue, so each is handed out once.
  EXPECT_TRUE(TakeSettingsNotices().empty());
  EXPECT_EQ(SettingsOnDisk()["barSize"], 3);
}

// The broken text is met by the save before the watcher has seen it. The save must fail without
// touching the file and without marking the change as known, or WatchTwice would find nothing to
// reload. The text has 12 characters, so the error is at column 13.
TEST_F(SettingsFiles, AnOutsideEditBrokenAtSaveTimeIsLeftForTheWatcher) {
  Load();
  ASSERT_TRUE(SaveSettings());
  EditOutside("{\"barSize\": ");
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "{\"barSize\": ");
  EXPECT_TRUE(WatchTwice());
  EXPECT_EQ(watchMessages,
            std::vector<std::string>{"settings.json: error at line 1, column 13" + kFix});
}

// An outside edit nested tens of thousands of levels deep: copying it for
// the merge would overflow the stack. Left for the watcher, which reports it.
TEST_F(SettingsFiles, ADeeplyNestedOutsideEditIsNeverMergedOrLoaded) {
  Load();
  ASSERT_TRUE(SaveSettings());
  // About 120 kB, well under the 1 MB limit, so it is the depth check and not the size check that
  // refuses it.
  const std::string deep = "{\"a\": " + std::string(60000, '[') + std::string(60000, ']') + "}";
  EditOutside(deep);
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), deep);
  EXPECT_TRUE(WatchTwice());
  EXPECT_EQ(watchMessages, std::vector<std::string>{"settings.json: nested deeper than 64 levels" + kFix});
}

// Megabytes are refused from their size alone, and the file is kept.
TEST_F(SettingsFiles, AHugeFileIsRefusedUnread) {
  Load();
  ASSERT_TRUE(SaveSettings());
  // 8388608 bytes of x plus 9 around them give the 8388617 in the message.
  const std::string huge = "{\"a\": \"" + std::string(8 * 1024 * 1024, 'x') + "\"}";
  EditOutside(huge);
  EXPECT_FALSE(SaveSettings());
  EXPECT_TRUE(WatchTwice());
  EXPECT_EQ(watchMessages,
            std::vector<std::string>{"settings.json: larger than 1 MB (8388617 bytes)" + kFix});
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()).size(), huge.size());
}

// Unusable members don't make the file broken: the load goes on and names their dotted paths,
// joined by commas, in a single message without the usual ending.
TEST_F(SettingsFiles, LoadReportsIgnoredPathsInOneLine) {
  WriteFileOrDie(SettingsPath(), R"({"autoMode": "yes", "commonColors": {"on": {}}})");
  EXPECT_EQ(Load(), std::vector<std::string>{"settings.json: ignored autoMode, commonColors.on"});
}

TEST_F(SettingsFiles, TokenFileIsOwnerOnlyAndHoldsTheTokenAndALineBreak) {
  Load();
  SetTokenLocked("secret");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "secret\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(TokenPath().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(SettingsOnDisk().contains("token"));

  // Clearing the token keeps the file and leaves only the line break in it, rather than deleting
  // it.
  SetTokenLocked("");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "\r\n");
}

// A token file or settings.json holding the token that others may read
// (left so by an older version or a copy) is closed to them at the load.
TEST_F(SettingsFiles, FilesHoldingTheTokenAreClosedToOthers) {
  WriteFileOrDie(TokenPath(), "abc\r\n");
  WriteFileOrDie(SettingsPath(), R"({"token": "from-settings"})");
  ASSERT_EQ(::chmod(TokenPath().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(SettingsPath().c_str(), 0664), 0);
  Load();
  EXPECT_EQ(Token(), "abc");
  struct stat info {};
  ASSERT_EQ(::stat(TokenPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(SettingsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The load takes the token from settings.json when there is no token file. The following save
// writes it to the token file and drops the member from settings.json, so it is kept in one place.
TEST_F(SettingsFiles, ATokenOnlyInSettingsMovesToTheTokenFile) {
  WriteFileOrDie(SettingsPath(), R"({"token": "from-settings"})");
  Load();
  EXPECT_EQ(Token(), "from-settings");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "from-settings\r\n");
  EXPECT_FALSE(SettingsOnDisk().contains("token"));
}

TEST_F(SettingsFiles, ADeletedTokenFileClearsTheTokenAtTheNextLoad) {
  WriteFileOrDie(TokenPath(), "abc\r\n");
  Load();
  ASSERT_EQ(Token(), "abc");
  // This save leaves settings.json without a token, so once the token file is gone the next load
  // has nothing to fall back on and clears the one in memory.
  ASSERT_TRUE(SaveSettings());
  std::remove(TokenPath().c_str());
  Load();
  EXPECT_EQ(Token(), "");
  EXPECT_EQ(settingsStore.tokenInFile, "");
}

// The blank makes the text unusable as a token. A rejected token file is not treated like a
// missing one: the token in settings.json isn't used in its place, and the current one stays. The
// save then replaces the rejected text with it.
TEST_F(SettingsFiles, AnUnusableTokenFileIsReportedAndLeftAlone) {
  WriteFileOrDie(TokenPath(), "two words\r\n");
  WriteFileOrDie(SettingsPath(), R"({"token": "from-settings"})");
  SetTokenLocked("current");
  EXPECT_EQ(Load(), std::vector<std::string>{
                        "varnoke-token.txt: ignored - a token is one line of visible ASCII "
                        "characters without blanks."});
  EXPECT_EQ(Token(), "current");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "current\r\n");
}

// When the token file can't be written, the save still succeeds by putting the token into
// settings.json, which is then closed to others as well. A later save retries the token file and,
// once that works, takes the token out of settings.json again.
TEST_F(SettingsFiles, AReadOnlyTokenFileKeepsTheTokenInSettingsUntilItCanBeWritten) {
  Load();
  WriteFileOrDie(TokenPath(), "\r\n");
  ASSERT_EQ(::chmod(TokenPath().c_str(), 0444), 0);
  SetTokenLocked("tok");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "\r\n");
  EXPECT_EQ(SettingsOnDisk()["token"], "tok");
  struct stat info {};
  ASSERT_EQ(::stat(SettingsPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "settings.json holds the token";
  EXPECT_EQ(TakeSettingsNotices(),
            std::vector<std::string>{"varnoke-token.txt could not be written - the token is "
                                     "kept in settings.json until it can be."});
  ASSERT_TRUE(SaveSettings());
  EXPECT_TRUE(TakeSettingsNotices().empty()) << "the warning is shown once";

  ASSERT_EQ(::chmod(TokenPath().c_str(), 0600), 0);
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "tok\r\n");
  // Back at 0 after a successful write.
  EXPECT_EQ(settingsStore.tokenFileWarning, 0);
  EXPECT_FALSE(SettingsOnDisk().contains("token"));
}

// The array makes settings.json broken, so it can't take over the token as in the test before.
// With neither file writable the save fails, the notice has other words, and the token lives only
// in memory.
TEST_F(SettingsFiles, WithBothFilesUnwritableTheTokenIsForThisSessionOnly) {
  WriteFileOrDie(SettingsPath(), "[]");
  Load();
  WriteFileOrDie(TokenPath(), "\r\n");
  ASSERT_EQ(::chmod(TokenPath().c_str(), 0444), 0);
  SetTokenLocked("tok");
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(TakeSettingsNotices(),
            std::vector<std::string>{"varnoke-token.txt could not be written - the token is "
                                     "kept for this session only."});
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), "[]");
}

TEST_F(SettingsFiles, AReadOnlySettingsFileIsNotReplaced) {
  Load();
  ASSERT_TRUE(SaveSettings());
  const std::string before = ReadFileOrEmpty(SettingsPath());
  // On POSIX systems, renaming a new file over this one needs write permission on the folder only,
  // so the read-only mode has to be respected separately.
  ASSERT_EQ(::chmod(SettingsPath().c_str(), 0444), 0);
  // Gives the save a real change to write, so an unchanged file can't be explained by there being
  // nothing to do.
  barSize.store(1);
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), before);
  EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
}

// A settings file that is a symbolic link is read through, but neither its
// target nor the link is ever changed: no permissions taken away, nothing
// written, and the controller hears it once per file.
TEST_F(SettingsFiles, LinkedFilesAreReadButNeverChangedOrWrittenThrough) {
  // The targets lie outside the plug-in folder, which holds only the links.
  TempDir elsewhere;
  const std::string settingsTarget = elsewhere.File("settings-target.json");
  const std::string tokenTarget = elsewhere.File("token-target.txt");
  WriteFileOrDie(settingsTarget, R"({"token": "from-settings", "autoMode_time": 20})");
  WriteFileOrDie(tokenTarget, "abc\r\n");
  // Readable by others on purpose: for regular files holding a token the load would cut this to
  // 0600, but for linked ones it must stay.
  for (const std::string& target : {settingsTarget, tokenTarget}) ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(settingsTarget.c_str(), SettingsPath().c_str()), 0);
  ASSERT_EQ(::symlink(tokenTarget.c_str(), TokenPath().c_str()), 0);

  EXPECT_TRUE(Load().empty());
  EXPECT_EQ(Token(), "abc");
  EXPECT_EQ(autoMode_time, 20);
  // Both remarks are queued as notices, while the load itself returns no messages.
  EXPECT_EQ(TakeSettingsNotices(),
            (std::vector<std::string>{
                "settings.json is a symbolic link - Varnoke reads it but never writes it or changes its permissions.",
                "varnoke-token.txt is a symbolic link - Varnoke reads it but never writes it or changes its "
                "permissions."}));
  SetTokenLocked("new");
  autoMode_time = 30;
  EXPECT_FALSE(SaveSettings());
  for (const std::string& target : {settingsTarget, tokenTarget}) {
    struct stat info {};
    // stat follows links, so calling it on the target path checks the linked file's own mode.
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << target;
  }
  EXPECT_EQ(ReadFileOrEmpty(settingsTarget), R"({"token": "from-settings", "autoMode_time": 20})");
  EXPECT_EQ(ReadFileOrEmpty(tokenTarget), "abc\r\n");
  // Replacing a link with a regular file would leave the target intact too, so the links
  // themselves are checked.
  EXPECT_TRUE(IsSymbolicLink(SettingsPath()));
  EXPECT_TRUE(IsSymbolicLink(TokenPath()));
  EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
  // Said once, not at every load.
  Load();
  // This one comes from the failed save above and was still waiting; the second load has not
  // queued the two link notices again.
  EXPECT_EQ(TakeSettingsNotices(), std::vector<std::string>{"varnoke-token.txt could not be written - the token is "
                                                           "kept for this session only."});
}

// A token file too large to hold a token is refused unread, and a token over
// 4096 characters is no token, however it comes.
TEST_F(SettingsFiles, AnOversizedTokenOrTokenFileIsRefused) {
  const std::string rejected = "varnoke-token.txt: ignored - a token is at most 4096 characters.";
  SetTokenLocked("current");
  // One character over the limit; the line break isn't counted as part of the token.
  WriteFileOrDie(TokenPath(), std::string(4097, 'a') + "\r\n");
  EXPECT_EQ(Load(), std::vector<std::string>{rejected});
  EXPECT_EQ(Token(), "current");
  // A file of 100 MB, never read: its size says enough.
  WriteFileOrDie(TokenPath(), "abc\r\n");
  // Grows the file with zero bytes. Its first line is still a usable "abc", so the rejection shows
  // that the size is checked and the content doesn't decide.
  ASSERT_EQ(::truncate(TokenPath().c_str(), 100 * 1024 * 1024), 0);
  EXPECT_EQ(Load(), std::vector<std::string>{rejected});
  EXPECT_EQ(Token(), "current");
  // SetToken is called directly for its result, so the lock is taken here. Token() and
  // SetTokenLocked must not be called after this, as they would lock the same mutex again.
  std::lock_guard<std::mutex> lock(stateMutex);
  EXPECT_FALSE(SetToken(std::string(4097, 'a')));
  EXPECT_TRUE(SetToken(std::string(4096, 'a')));
}

TEST(LineColumnText, CountsLinesAndColumns) {
  EXPECT_EQ(LineColumnText("", 1), "line 1, column 1");
  EXPECT_EQ(LineColumnText("abc", 3), "line 1, column 3");
  EXPECT_EQ(LineColumnText("a\nbc\ndefghij", 12), "line 3, column 7");
  EXPECT_EQ(LineColumnText("ab", 10), "line 1, column 3");
  EXPECT_EQ(LineColumnText("ab", 0), "line 1, column 1");
}
