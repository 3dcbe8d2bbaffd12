// A save killed between the temporary's write and the rename: the old
// settings.json stays whole, and the next save completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "../settings_fixture.h"
#include "config/settings.h"
#include "platform/sys/files.h"

using nlohmann::json;

namespace {

using InterruptedSave = SettingsFolder;

// Runs SaveSettings in a child process that dies the moment the temporary is
// complete; returns the child's wait status.
int SaveInAChildThatDiesBeforeTheRename() {
  const pid_t child = ::fork();
  if (child == 0) {
    SetReplaceInterruptHookForTest([](const std::string&) { ::raise(SIGKILL); });
    SaveSettings();
    ::_exit(3);  // the hook did not run: the parent's test fails
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

}  // namespace

TEST_F(InterruptedSave, NeverLeavesATruncatedSettingsFile) {
  LoadSettings();
  ASSERT_TRUE(SaveSettings());
  const std::string before = ReadFileOrEmpty(SettingsPath());
  barSize.store(5);
  SetTokenLocked("tok");

  const int status = SaveInAChildThatDiesBeforeTheRename();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  // The child died writing the token file, before settings.json was touched.
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), before);
  EXPECT_FALSE(FileExists(TokenPath()));

  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFileOrEmpty(TokenPath()), "tok\r\n");
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["barSize"], 5);
  EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
  EXPECT_FALSE(FileExists(TokenPath() + ".tmp"));
}

TEST_F(InterruptedSave, TheOldFileStaysWholeWhenSettingsJsonIsCut) {
  LoadSettings();
  ASSERT_TRUE(SaveSettings());
  const std::string before = ReadFileOrEmpty(SettingsPath());
  barSize.store(5);

  const int status = SaveInAChildThatDiesBeforeTheRename();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(ReadFileOrEmpty(SettingsPath()), before);
  EXPECT_TRUE(json::accept(ReadFileOrEmpty(SettingsPath() + ".tmp")))
      << "the temporary was complete, only the rename was missing";

  // The parent's next load and save see their own file and finish the job.
  EXPECT_TRUE(SettingsLoadMessages(LoadSettings()).empty());
  barSize.store(4);
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(json::parse(ReadFileOrEmpty(SettingsPath()))["barSize"], 4);
  EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
}
