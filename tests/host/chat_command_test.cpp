// The ".vrn" chat command on the real plug-in object (fake host, files in a
// temporary plug-in folder): recognition, the replies and what each
// sub-command changes and saves, pinned settings, and the refusals.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "ftg/session/upkeep.h"
#include "support/temp_dir.h"
#include "timer_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The settings, log switches and FTG queues these tests look at are globals shared by the whole
// test binary, so the fixture puts them back both before and after each test. Nothing a test typed
// or pinned can then reach the next one.
class ChatCommandTest : public TimerTest {
 protected:
  // The reset has to come before Load(): the plug-in then starts from the defaults, and nothing
  // that loading sets up is wiped again.
  ChatCommandTest() {
    ResetChatState();
    Load();
  }
  ~ChatCommandTest() override { ResetChatState(); }

  // The lock covers just the three FTG containers, which every reader here also takes under
  // stateMutex. Dropping the pins matters most: a pin left behind would make later commands
  // silent.
  static void ResetChatState() {
    RestoreDefaultSettingsForTest();
    vaccInForce = false;
    pinnedForcedSettings = nlohmann::json::object();
    thlLogEnabled.store(false);
    leadLogEnabled.store(false);
    relLogEnabled.store(false);
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgOutbox.clear();
    ftgRequestedKeys.clear();
    ftgCapableCallsigns.clear();
  }

  // Types the line and returns what the plug-in showed for it.
  Lines Type(const std::string& line) {
    // Clearing first means the returned lines belong to this command alone, so tests can compare
    // the whole reply. The command must also be taken; a line the plug-in should decline has to go
    // to OnChatCommand() directly, as the first test does.
    host_.chat.clear();
    EXPECT_TRUE(plugin_->OnChatCommand(line.c_str())) << line;
    return Chat();
  }

  // The raw file text lets a test show that a command saved nothing, by comparing it before and
  // after.
  std::string SettingsText() const { return ReadFileOrEmpty(log_.folder().File("settings.json")); }
  // The file is read afresh on each call, so this shows what was saved and not what is in memory.
  // The parser throws on text that is not JSON, empty text included, which fails the test.
  nlohmann::json Settings() const { return nlohmann::json::parse(SettingsText()); }

  // The stored value is 1 whatever the key. The pin test still finds minZoom at 40 afterwards, so
  // a pin blocks the command without the command applying the pinned value.
  static void Pin(const std::string& key) {
    vaccInForce = true;
    pinnedForcedSettings[key] = {{"value", 1}};
  }
};

TEST_F(ChatCommandTest, OnlyLinesStartingWithDotVrnInAnyCaseAreTaken) {
  // Near misses: a character or blank in front, a prefix cut short, a missing dot and swapped
  // letters. The line has to begin with the dot, so " .vrn" is ordinary chat.
  for (const char* line : {"xvrn", " .vrn", ".vr", "", "vrn help", ".vnr"}) {
    EXPECT_FALSE(plugin_->OnChatCommand(line)) << '"' << line << '"';
  }
  // A null line is declined like any other foreign text and must not be read.
  EXPECT_FALSE(plugin_->OnChatCommand(nullptr));
  EXPECT_TRUE(Chat().empty());

  // Both the prefix and the sub-command are matched without regard to case.
  EXPECT_EQ(Type(".VRN THL"), Lines{"THL: RevaDirid targets - claim and arm each runway from the THL checkbox"});
  EXPECT_EQ(Type(".Vrn tHl"), Lines{"THL: RevaDirid targets - claim and arm each runway from the THL checkbox"});
  // Run together with ".vrn" a name is no sub-command: the status report.
  EXPECT_EQ(Type(".vrnthl").size(), 2u);
  EXPECT_EQ(Type(".vrn nonsense").size(), 2u);
  // Type() empties the chat each time, so the lines checked here are the two of the last status
  // report.
  for (const FakeChatLine& line : host_.chat) {
    EXPECT_EQ(line.handler, "Varnoke");
    EXPECT_EQ(line.sender, "");
    EXPECT_EQ(FlagsOf(line), (std::vector<bool>{true, true, false, false, false}));
  }
}

TEST_F(ChatCommandTest, TokenTypedInQuotesIsSavedToTheTokenFile) {
  // The blanks around the quotes and the quotes themselves go; what is left, T-42, is used in
  // memory and written to the file with a CRLF line end.
  EXPECT_EQ(Type(".vrn token   \"T-42\"  "), Lines{"token saved."});
  EXPECT_EQ(Locked([] { return authToken; }), "T-42");
  EXPECT_EQ(ReadFileOrEmpty(log_.folder().File("varnoke-token.txt")), "T-42\r\n");
}

TEST_F(ChatCommandTest, AnEmptyOrUnusableTokenShowsTheUsageAndKeepsTheOldOne) {
  Type(".vrn token T1");
  // The literal "ab\x01" "cd" is split because a hex escape takes every hex digit that follows,
  // and c and d are hex digits. The other cases are nothing at all, blanks, empty quotes, a line
  // break in quotes, an inner blank and a letter outside ASCII. Each must leave T1 both in memory
  // and in the file.
  for (const char* line : {".vrn token", ".vrn token   \t", ".vrn token \"\"", ".vrn token \"\r\n\"",
                           ".vrn token ab\x01" "cd", ".vrn token \"a b\"", ".vrn token caf\xC3\xA9"}) {
    EXPECT_EQ(Type(line), Lines{"usage: .vrn token <your token>"}) << line;
  }
  EXPECT_EQ(Locked([] { return authToken; }), "T1");
  EXPECT_EQ(ReadFileOrEmpty(log_.folder().File("varnoke-token.txt")), "T1\r\n");
}

// The reply says where the token went; the watcher's own warning about the
// token file is then not shown again.
TEST_F(ChatCommandTest, TheTokenReplyNamesWhereTheTokenWasKept) {
  const std::string tokenFile = log_.folder().File("varnoke-token.txt");
  WriteFileOrDie(tokenFile, "OLD\r\n");
  // Read-only mode makes the write fail, which sends the token to settings.json instead. Root is
  // not held back by mode bits, so the test needs an ordinary user.
  ASSERT_EQ(::chmod(tokenFile.c_str(), 0444), 0);
  EXPECT_EQ(Type(".vrn token T2"),
            Lines{"token kept in settings.json - varnoke-token.txt could not be written."});
  // value() gives "" when the key is absent, so a token that was not saved shows up as a plain
  // mismatch and not as an exception.
  EXPECT_EQ(Settings().value("token", ""), "T2");

  // settings.json cannot be written either: the token lives in memory only.
  const std::string settingsFile = log_.folder().File("settings.json");
  // With both files read-only there is no place left to keep T3. Memory takes it, while
  // settings.json still holds T2 from the step before.
  ASSERT_EQ(::chmod(settingsFile.c_str(), 0444), 0);
  EXPECT_EQ(Type(".vrn token T3"), Lines{"token set for this session only - neither file could be written."});
  EXPECT_EQ(Locked([] { return authToken; }), "T3");
  EXPECT_EQ(Settings().value("token", ""), "T2");

  // The reply to T3 is cleared away, so any line found after the tick would be a second warning
  // about the same failure.
  host_.chat.clear();
  Tick();
  EXPECT_TRUE(Chat().empty());
}

// A token typed while varnoke-token.txt is a symbolic link (never written)
// stays in force: kept in settings.json, which the next load prefers to the
// link's token, also once the link's file holds another. The reply says why
// it went there, and every load that passes over the link's token says which
// token is in force and why, in the chat and the log.
TEST_F(ChatCommandTest, ATokenTypedWhileTheTokenFileIsALinkOutlivesTheNextLoad) {
  // The link's target lies in a folder of its own, outside the plug-in's, so a write that followed
  // the link would show up there.
  TempDir elsewhere;
  const std::string target = elsewhere.File("token.txt");
  WriteFileOrDie(target, "OLD\r\n");
  const std::string tokenFile = log_.folder().File("varnoke-token.txt");
  // symlink() fails if the name already exists, so any token file is removed first. The result is
  // ignored because there may be none.
  std::remove(tokenFile.c_str());
  ASSERT_EQ(::symlink(target.c_str(), tokenFile.c_str()), 0);
  // Logging is switched on by editing the saved settings, which keeps the other keys; the log
  // lines checked below need it. The reload then takes up both the switch and the link's token.
  nlohmann::json logging = Settings();
  logging["log"] = true;
  WriteFileOrDie(log_.folder().File("settings.json"), logging.dump());
  Type(".vrn reload");
  ASSERT_EQ(Locked([] { return authToken; }), "OLD");
  // With no token in settings.json the link's token is passed over by nothing, so there is nothing
  // to report yet.
  EXPECT_TRUE(LogLines("token in force").empty());

  EXPECT_EQ(Type(".vrn token T2"),
            Lines{"token kept in settings.json - varnoke-token.txt is a symbolic link, which Varnoke never writes; "
                  "this token is in force over the link's until \"token\" is removed from settings.json."});
  EXPECT_EQ(Settings().value("token", ""), "T2");
  const std::string inForce =
      "the token kept in settings.json is in force, not the one in varnoke-token.txt: that file is a symbolic "
      "link, which Varnoke never writes, so a token set here is kept in settings.json - remove \"token\" from "
      "settings.json to use the link's.";
  // The first round leaves the link's token as it was, the second changes it. T2 has to win both
  // times, so the choice does not depend on whether the linked file changed. The explanation comes
  // before the line that confirms the reload.
  for (const char* linked : {"OLD\r\n", "NEWER\r\n"}) {
    WriteFileOrDie(target, linked);
    EXPECT_EQ(Type(".vrn reload"), (Lines{inForce, "reloaded (settings + active airports)."})) << linked;
    EXPECT_EQ(Locked([] { return authToken; }), "T2") << linked;
    EXPECT_EQ(Settings().value("token", ""), "T2") << linked;
    // The target still holds just what the test wrote, so neither the command nor the reload wrote
    // through the link.
    EXPECT_EQ(ReadFileOrEmpty(target), linked);
  }
  // Three lines are due: one from typing T2 and one from each of the two reloads.
  EXPECT_EQ(LogLines("token in force"),
            (Lines{"token in force: the one just set, kept in settings.json (varnoke-token.txt is a symbolic link, "
                   "never written)",
                   "token in force: the one in settings.json, not the one in varnoke-token.txt (a symbolic link, "
                   "never written: a token set here is kept in settings.json)",
                   "token in force: the one in settings.json, not the one in varnoke-token.txt (a symbolic link, "
                   "never written: a token set here is kept in settings.json)"}));
  // The link must not have been replaced by a regular file either.
  EXPECT_TRUE(IsSymbolicLink(tokenFile));

  // "token" taken out of settings.json: the link's token is in force again,
  // and nothing needs saying.
  nlohmann::json withoutToken = Settings();
  // The target was last written as NEWER, so that is the token expected once this key is gone.
  withoutToken.erase("token");
  WriteFileOrDie(log_.folder().File("settings.json"), withoutToken.dump());
  EXPECT_EQ(Type(".vrn reload"), Lines{"reloaded (settings + active airports)."});
  EXPECT_EQ(Locked([] { return authToken; }), "NEWER");
}

// The table tries each range at its edges: 9 and 61 are refused, 10 and 60 taken, and likewise 0
// and 501 against 1 and 500. "60s" passes because the number is read from the start of the word
// and the rest is ignored.
TEST_F(ChatCommandTest, AutoTimeAndMinZoomTakeWholeNumbersInTheirRanges) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {".vrn autotime 9", "usage: .vrn autotime <10-60>   (seconds)"},
      {".vrn autotime 61", "usage: .vrn autotime <10-60>   (seconds)"},
      {".vrn autotime", "usage: .vrn autotime <10-60>   (seconds)"},
      {".vrn autotime soon", "usage: .vrn autotime <10-60>   (seconds)"},
      {".vrn autotime 10", "Auto re-light time set to 10s."},
      {".vrn autotime 60s", "Auto re-light time set to 60s."},
      {".vrn minzoom 0", "usage: .vrn minzoom <1-500>   (NM)"},
      {".vrn minzoom 501", "usage: .vrn minzoom <1-500>   (NM)"},
      {".vrn minzoom 1", "Declutter zoom set to 1 NM."},
      {".vrn minzoom 500", "Declutter zoom set to 500 NM."},
  };
  // The lines run in order on one plug-in, so the values checked below are those of the last
  // accepted line for each setting, 60 and 500.
  for (const auto& c : cases) EXPECT_EQ(Type(c.line), Lines{c.reply}) << c.line;
  EXPECT_EQ(Locked([] { return autoMode_time; }), 60);
  EXPECT_EQ(Locked([] { return minZoom; }), 500);
  EXPECT_EQ(Settings()["autoMode_time"], 60);
  EXPECT_EQ(Settings()["minZoom"], 500);
}

// A change that settings.json cannot take holds for this session only, and
// the reply says so instead of confirming it as saved.
TEST_F(ChatCommandTest, ASettingThatCannotBeSavedIsSaidToHoldForThisSessionOnly) {
  // Saved while the file can still be written, so 20 is on disk. The later 30 then has to differ
  // between memory and file.
  ASSERT_EQ(Type(".vrn autotime 20"), Lines{"Auto re-light time set to 20s."});
  const std::string settingsFile = log_.folder().File("settings.json");
  ASSERT_EQ(::chmod(settingsFile.c_str(), 0444), 0);
  const std::string note = " - for this session only (settings.json cannot be written)";
  const struct {
    const char* line;
    std::string reply;
  } cases[] = {
      {".vrn autotime 30", "Auto re-light time set to 30s." + note},
      {".vrn minzoom 40", "Declutter zoom set to 40 NM." + note},
      {".vrn auto off", "Auto mode OFF." + note},
      {".vrn recenter", "Varnoke button moved back to its default position." + note},
      {".vrn log", "logging OFF" + note},
  };
  // The note has to follow each reply. The log switch says OFF because logging is on when the
  // fixture has loaded.
  for (const auto& c : cases) EXPECT_EQ(Type(c.line), Lines{c.reply}) << c.line;
  EXPECT_EQ(Locked([] { return autoMode_time; }), 30);
  EXPECT_EQ(Settings()["autoMode_time"], 20);
}

TEST_F(ChatCommandTest, AutoSetsClearsOrFlips) {
  // The ON reply quotes the re-light time, so it is fixed first.
  Type(".vrn autotime 20");
  EXPECT_EQ(Type(".vrn auto on"), Lines{"Auto mode ON (re-lights 20s after a manual clear)."});
  // The mode is already on here. If "ON" were not recognised it would count as an unknown word and
  // flip the mode off.
  EXPECT_EQ(Type(".vrn auto ON"), Lines{"Auto mode ON (re-lights 20s after a manual clear)."});
  // A word other than on and off acts like no word at all: this line flips on to off, and the bare
  // command after it flips back.
  EXPECT_EQ(Type(".vrn auto maybe"), Lines{"Auto mode OFF."});
  EXPECT_EQ(Type(".vrn auto"), Lines{"Auto mode ON (re-lights 20s after a manual clear)."});
  EXPECT_EQ(Settings()["autoMode"], true);
  EXPECT_EQ(Type(".vrn auto off"), Lines{"Auto mode OFF."});
  EXPECT_EQ(Settings()["autoMode"], false);
}

TEST_F(ChatCommandTest, ApronDimming) {
  const std::string usage = "usage: .vrn apron [dim|normal] [<off% 10-100> [<on% 10-100>]]";
  // From the defaults, normal with 45 and 85, a bare command flips the mode and leaves both
  // percentages alone.
  EXPECT_EQ(Type(".vrn apron"), Lines{"Apron bars: DIM  (off 45% / lit 85%)"});
  EXPECT_EQ(Type(".vrn apron"), Lines{"Apron bars: normal  (off 45% / lit 85%)"});
  // A lone number is the off percentage; the mode stays normal and the lit value stays 85.
  EXPECT_EQ(Type(".vrn apron 50"), Lines{"Apron bars: normal  (off 50% / lit 85%)"});
  EXPECT_EQ(Type(".vrn apron DIM 20 30"), Lines{"Apron bars: DIM  (off 20% / lit 30%)"});
  EXPECT_EQ(Settings()["apronDim"], true);
  EXPECT_EQ(Settings()["apronDimOff"], 20);
  EXPECT_EQ(Settings()["apronDimOn"], 30);

  // A refused off percentage: the rest of the line is taken in memory, the
  // usage text shown and nothing saved.
  Type(".vrn apron normal");
  // Taken after the change to normal, so the refused line alone is measured. In memory the mode
  // then goes to dim and the lit value from 30 to 50, while the off value stays 20 because 5 is
  // below the range.
  const std::string saved = SettingsText();
  EXPECT_EQ(Type(".vrn apron dim 5 50"), Lines{usage});
  EXPECT_TRUE(apronDim.load());
  EXPECT_EQ(apronDimOff.load(), 20);
  EXPECT_EQ(apronDimOn.load(), 50);
  EXPECT_EQ(SettingsText(), saved);
}

// An out-of-range "on" percentage refuses the command as a refused "off"
// does: the usage text once, and no save and no reply of the state.
TEST_F(ChatCommandTest, ApronRefusesAnOnPercentageOutOfRangeOnce) {
  Type(".vrn apron normal 40 60");
  const std::string saved = SettingsText();
  // Bad lit value only, both values bad, and a lit value one above the limit. The second line must
  // still give a single usage text, not one for each number.
  for (const char* line : {".vrn apron 50 5", ".vrn apron 5 500", ".vrn apron normal 40 101"}) {
    EXPECT_EQ(Type(line), Lines{"usage: .vrn apron [dim|normal] [<off% 10-100> [<on% 10-100>]]"}) << line;
    EXPECT_EQ(SettingsText(), saved) << line;
  }
  // The refused 5, 500 and 101 never reached the lit value set at the start.
  EXPECT_EQ(apronDimOn.load(), 60);
}

TEST_F(ChatCommandTest, PinnedSettingsMakeTheirCommandsSilent) {
  // These values are set directly in memory, and they differ from what the lines below ask for, so
  // a command that slipped past its pin would be noticed. The returned 0 is not used.
  Locked([] {
    minZoom = 40;
    autoMode_time = 45;
    autoMode = false;
    return 0;
  });
  const std::string saved = SettingsText();
  for (const char* key : {"minZoom", "autoMode_time", "autoMode", "apronDim", "apronDimOff", "apronDimOn"}) Pin(key);
  // "minzoom 9999" is out of range but must not bring up the usage text, so the pin counts before
  // the range does.
  for (const char* line : {".vrn minzoom 100", ".vrn minzoom 9999", ".vrn autotime 30", ".vrn auto on",
                           ".vrn apron", ".vrn apron dim", ".vrn apron 50", ".vrn apron normal 20 30"}) {
    EXPECT_TRUE(Type(line).empty()) << line;
  }
  EXPECT_EQ(Locked([] { return minZoom; }), 40);
  EXPECT_EQ(Locked([] { return autoMode_time; }), 45);
  EXPECT_FALSE(Locked([] { return autoMode; }));
  EXPECT_FALSE(apronDim.load());
  EXPECT_EQ(SettingsText(), saved);
  // Commands that change no pinned key still answer.
  EXPECT_EQ(Type(".vrn recenter"), Lines{"Varnoke button moved back to its default position."});
}

// Only the keys a command would change count.
TEST_F(ChatCommandTest, ApronAsksOnlyForTheKeysItWouldChange) {
  // The first line below changes the mode and the second the off value, so neither meets the pin.
  // The third also gives a lit value, and that one pinned key silences the whole command.
  Pin("apronDimOn");
  EXPECT_EQ(Type(".vrn apron dim"), Lines{"Apron bars: DIM  (off 45% / lit 85%)"});
  EXPECT_EQ(Type(".vrn apron 30"), Lines{"Apron bars: DIM  (off 30% / lit 85%)"});
  EXPECT_TRUE(Type(".vrn apron 30 40").empty());
}

TEST_F(ChatCommandTest, TheProductLogSwitchIsSavedAndStartsWithAMarker) {
  const std::string path = log_.folder().File("varnoke.log");
  // Logging is on after loading, so the first use of the switch turns it off.
  EXPECT_EQ(Type(".vrn log"), Lines{"logging OFF"});
  EXPECT_EQ(Settings()["log"], false);
  // Counted while logging is off; switching on must add exactly one line, the marker.
  const Lines before = log_.Lines();
  EXPECT_EQ(Type(".vrn log"),
            Lines{"logging ON -> " + path + " (stays on across restarts; .vrn log again to stop)"});
  EXPECT_EQ(Settings()["log"], true);
  const Lines after = log_.Lines();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), "=== logging started ===");
}

TEST_F(ChatCommandTest, DiagnosticLogsAreSwitchedInMemoryOnly) {
  const std::string folder = log_.folder().path();
  // The text is compared again after all three logs went on and off. Unlike the product log switch
  // above, these must leave settings.json alone.
  const std::string saved = SettingsText();
  EXPECT_EQ(Type(".vrn logthl"),
            Lines{"THL log ON -> " + folder + "/THL.log  (per-tick traffic kinematics + decisions)"});
  EXPECT_EQ(Type(".vrn loglead"),
            Lines{"Lead-on log ON -> " + folder +
                  "/LEAD.log  (per-tick: who the bar is for and why, the held pick, the sensors)"});
  EXPECT_EQ(Type(".vrn logrel"), Lines{"REL log ON -> " + folder + "/REL.log  (per-tick set states + hazards)"});
  EXPECT_TRUE(thlLogEnabled.load() && leadLogEnabled.load() && relLogEnabled.load());
  EXPECT_EQ(Type(".vrn logthl"), Lines{"THL log OFF"});
  EXPECT_EQ(Type(".vrn loglead"), Lines{"Lead-on log OFF"});
  EXPECT_EQ(Type(".vrn logrel"), Lines{"REL log OFF"});
  EXPECT_EQ(SettingsText(), saved);
}

TEST_F(ChatCommandTest, ReloadAnswersUnlessTheSettingsFileIsBroken) {
  // The airport is added after the fixture has loaded, so the reload has to fetch it from the
  // host.
  host_.airports = {FakeAirport{"EDDF", 50.03, 8.57, true, true, false}};
  EXPECT_EQ(Type(".vrn reload"), Lines{"reloaded (settings + active airports)."});
  EXPECT_EQ(Locked([] { return activeAirports; }), Lines{"EDDF"});

  WriteFileOrDie(log_.folder().File("settings.json"), "{ broken");
  // Just one line is expected, and not the confirmation; its wording is left open. The size is
  // asserted first so that reply[0] exists.
  const Lines reply = Type(".vrn reload");
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_NE(reply[0], "reloaded (settings + active airports).");
}

TEST_F(ChatCommandTest, RecenterPutsTheButtonBackAndSaves) {
  // A position away from the default makes the change visible; the default is kept as -1 in both
  // coordinates.
  btn_x.store(300);
  btn_y.store(200);
  EXPECT_EQ(Type(".vrn recenter"), Lines{"Varnoke button moved back to its default position."});
  EXPECT_EQ(btn_x.load(), -1);
  EXPECT_EQ(Settings()["btn_x"], -1);
  EXPECT_EQ(Settings()["btn_y"], -1);
}

TEST_F(ChatCommandTest, ReleaseAllDropsThisControllersClaimsAndAsksTheWorker) {
  // Keys join airport and runway with the character \x1F, and the retry keys add the kind, such as
  // "bar", as a third part. The literals are split after \x1F because the escape would otherwise
  // swallow the digits and the C of "25C".
  Locked([] {
    barClaims = {{"EDDF\x1F" "25C", true}, {"EDDF\x1F" "18", false}};
    thlClaims = {{"EDDF\x1F" "25C", true}};
    barClaimIntents = {{"EDDF\x1F" "25C", true}};
    thlClaimIntents = {{"EDDF\x1F" "25C", true}};
    autoReclaimKeys = {{"EDDF\x1F" "25C\x1F" "bar", ReclaimRetry{1, 0}}};
    claimRequestSeq = {{"EDDF\x1F" "25C\x1F" "bar", 3}};
    autoReclaimState["bar"]["EDDF\x1F" "25C"] = 2;
    claimList = {ClaimEntry{"EDDM", "26L", "bar", "EDDF_TWR"}};
    return 0;
  });
  EXPECT_EQ(Type(".vrn releaseall"), Lines{"Releasing all your runway claims."});
  EXPECT_EQ(releaseAllRequest.load(), 2);
  // Bar claims keep their keys and only turn false, while the THL claim still reads true. Intents,
  // retry data and the claim list must be empty. Checking all of it under one lock gives a single
  // consistent view.
  Locked([] {
    EXPECT_EQ(barClaims, (std::unordered_map<std::string, bool>{{"EDDF\x1F" "25C", false}, {"EDDF\x1F" "18", false}}));
    EXPECT_TRUE(thlClaims.at("EDDF\x1F" "25C"));
    EXPECT_TRUE(barClaimIntents.empty() && thlClaimIntents.empty() && relClaimIntents.empty());
    EXPECT_TRUE(autoReclaimKeys.empty() && claimRequestSeq.empty() && autoReclaimState.empty());
    EXPECT_TRUE(claimList.empty());
    return 0;
  });

  // With nothing claimed it still asks.
  releaseAllRequest.store(0);
  EXPECT_EQ(Type(".vrn releaseall"), Lines{"Releasing all your runway claims."});
  EXPECT_EQ(releaseAllRequest.load(), 2);
}

TEST_F(ChatCommandTest, HelpListsTheCommands) {
  // The text is compared line by line, so a changed sub-command or range has to be changed here as
  // well.
  EXPECT_EQ(Type(".vrn HELP"),
            (Lines{"Varnoke commands:", ".vrn (status)  |  .vrn token <t>  |  .vrn auto [on|off]",
                   ".vrn thl  |  .vrn logthl  |  .vrn logrel  |  .vrn loglead  |  .vrn ftg <callsign> [ICAO] [cancel]",
                   ".vrn autotime <10-60>  |  .vrn minzoom <1-500>",
                   ".vrn apron [dim|normal] [<off%> [<on%>]]   (APRON-bar declutter + its 10-100% dim ratios)",
                   ".vrn releaseall  |  .vrn recenter  |  .vrn reload  |  .vrn log"}));
}

// --- ftg ---------------------------------------------------------------------

class FtgChatCommandTest : public ChatCommandTest {
 protected:
  // The base constructor loaded the plug-in before there were any airports, so the reload at the
  // end is needed to make these two active.
  FtgChatCommandTest() {
    // EDDM comes first, so only the aircraft's position can give EDDF.
    host_.airports = {FakeAirport{"EDDM", 48.3538, 11.7861, true, true, false},
                      FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
    FakeTarget target;
    target.callsign = "DLH4AB";
    // This is about 0.0007 degrees north and 0.0004 degrees east of the EDDF position, under 100
    // metres away, while EDDM is hundreds of kilometres off.
    target.lat = 50.0340;
    target.lon = 8.5710;
    host_.targets = {target};
    Type(".vrn reload");
  }

  // Returns a copy in queue order, so tests can look at it after the lock is released.
  static std::vector<FtgOp> Queued() {
    return Locked([] { return std::vector<FtgOp>(ftgOutbox.begin(), ftgOutbox.end()); });
  }
};

TEST_F(FtgChatCommandTest, ARequestGoesForTheAirportWhereTheAircraftStands) {
  // A request needs the callsign in this set; without it the command is refused, as the Refusals
  // test shows.
  Locked([] { return ftgCapableCallsigns.insert("DLH4AB").second; });
  // Nothing is said before the service took it: the worker's pass confirms.
  EXPECT_EQ(Type(".vrn ftg dlh4ab"), Lines{});
  const std::vector<FtgOp> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].sentReply, "FTG request for DLH4AB @ EDDF sent.");
  EXPECT_EQ(queued[0].kind, "request");
  EXPECT_EQ(queued[0].icao, "EDDF");
  EXPECT_EQ(queued[0].callsign, "DLH4AB");
  EXPECT_EQ(queued[0].index, -1);
  EXPECT_EQ(queued[0].holdAt, 1e18);
  // The request is also noted by airport code, not by callsign.
  EXPECT_TRUE(Locked([] { return ftgRequestedKeys.count("EDDF") == 1; }));
}

TEST_F(FtgChatCommandTest, AnAircraftOffRadarFallsBackToTheFirstActiveAirport) {
  // The client counts as capable but the fake radar has no such target, so there is no position to
  // choose by. EDDM is first in the host's list.
  Locked([] { return ftgCapableCallsigns.insert("BAW1").second; });
  EXPECT_EQ(Type(".vrn ftg BAW1"), Lines{});
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].sentReply, "FTG request for BAW1 @ EDDM sent.");
}

TEST_F(FtgChatCommandTest, AWithdrawalNeedsNoCapableClient) {
  // The callsign is not in the capable set, which would stop a request. The word "cancel" may also
  // stand before the airport.
  EXPECT_EQ(Type(".vrn ftg dlh4ab cancel eddf"), Lines{});
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].kind, "cancel");
  EXPECT_EQ(Queued()[0].sentReply, "FTG cancel for DLH4AB @ EDDF sent.");
}

TEST_F(FtgChatCommandTest, Refusals) {
  EXPECT_EQ(Type(".vrn ftg"), Lines{"usage: .vrn ftg <callsign> [ICAO] [cancel]"});
  // A flood typed as the callsign is not echoed back whole.
  EXPECT_EQ(Type(".vrn ftg " + std::string(3000, 'x') + " EDDF cancel"),
            Lines{"usage: .vrn ftg <callsign> [ICAO] [cancel]"});
  // The airport resolves from the aircraft's position here, so it is the missing capability that
  // refuses.
  EXPECT_EQ(Type(".vrn ftg DLH4AB"), Lines{"FTG: DLH4AB - pilot's client cannot do FTG here"});
  // A typed code that cannot name an airport resolves to none; it never
  // falls back to another airport.
  for (const char* line : {".vrn ftg DLH4AB E", ".vrn ftg DLH4AB EDDF/../X", ".vrn ftg DLH4AB ABCDEFGHI cancel"}) {
    EXPECT_EQ(Type(line), Lines{"FTG: no airport resolved - give one: .vrn ftg DLH4AB LTFM"}) << line;
  }
  // No refusal may leave a queued operation or a noted airport behind.
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(Locked([] { return ftgRequestedKeys.empty(); }));
}

// This uses the base fixture, which adds neither airports nor targets, so both ways of finding an
// airport come up empty.
TEST_F(ChatCommandTest, FtgForAnAircraftOffRadarWithNoActiveAirportResolvesNothing) {
  EXPECT_EQ(Type(".vrn ftg BAW1"), Lines{"FTG: no airport resolved - give one: .vrn ftg BAW1 LTFM"});
  EXPECT_TRUE(Locked([] { return ftgOutbox.empty(); }));
}

}  // namespace
