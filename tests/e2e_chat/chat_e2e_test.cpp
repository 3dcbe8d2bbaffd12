// What a controller sees when typing ".vrn" commands into the simulated
// host's chat with the real plug-in loaded: the exact replies, and the files
// the commands leave in the plug-in folder. One run serves every case; the
// controller is not connected, has no token at first and no airport is
// active. Logging is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// What the plug-in showed while handling one typed line.
struct TypedLine {
  std::string line;
  bool taken = false;
  Lines replies;
  std::vector<std::array<bool, 5>> flags;
};

// The typed lines in order with the chat messages shown between the step
// and the host's record that the command was handled.
std::vector<TypedLine> TypedLines(const SimRun& run) {
  std::vector<TypedLine> typed;
  TypedLine current;
  bool inCommand = false;
  for (const json& event : run.events) {
    const std::string name = event.value("event", "");
    if (name == "step" && event.contains("chat")) {
      current = TypedLine{event["chat"], false, {}, {}};
      inCommand = true;
    } else if (name == "chat" && inCommand) {
      current.replies.push_back(event["text"]);
      std::array<bool, 5> flags{};
      for (size_t i = 0; i < 5; ++i) flags[i] = event["flags"][i] == 1;
      current.flags.push_back(flags);
    } else if (name == "chatCommand" && inCommand) {
      current.taken = event["taken"];
      typed.push_back(current);
      inCommand = false;
    }
  }
  return typed;
}

const std::vector<std::string> kTyped = {
    ".vrn",
    ".vrnfoo",
    ".vrn help",
    "xvrn",
    ".vrn token",
    ".vrn token \"abc123\"",
    ".vrn token",
    ".vrn autotime 9",
    ".vrn autotime 60",
    ".vrn auto on",
    ".vrn minzoom 501",
    ".vrn apron",
    ".vrn releaseall",
};

class ChatEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    json scenario = {
        {"name", "chat commands"},
        {"duration", 1.6},
        {"timerPeriod", 1.0},
        {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
        {"connectionType", 0},
        {"sector", {EddfSectorEntry()}},
        {"active", {{"EDDF", {{"dep", json::array()}, {"arr", json::array()}}}}},
        {"pluginFiles", {{"settings.json", {{"log", true}}}}},
        {"script", json::array()}};
    // After the first timer call, which loads the settings.
    for (const std::string& line : kTyped) scenario["script"].push_back({{"at", 1.2}, {"chat", line}});
    run_ = std::make_unique<SimRun>(RunSim(scenario, dir_->File("run")));
    typed_ = TypedLines(*run_);
  }
  static void TearDownTestSuite() {
    run_.reset();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(run_->exitCode, 0) << run_->Describe();
    ASSERT_EQ(typed_.size(), kTyped.size()) << run_->Describe();
  }

  // The replies to the n-th typed line, checked to be the line expected.
  static const TypedLine& Typed(size_t n, const std::string& line) {
    EXPECT_EQ(typed_.at(n).line, line);
    return typed_.at(n);
  }

  static std::string PluginFile(const std::string& name) { return ReadFileOrEmpty(dir_->File("run/plugin/" + name)); }

  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<SimRun> run_;
  static std::vector<TypedLine> typed_;
};

std::unique_ptr<TempDir> ChatEndToEnd::dir_;
std::unique_ptr<SimRun> ChatEndToEnd::run_;
std::vector<TypedLine> ChatEndToEnd::typed_;

TEST_F(ChatEndToEnd, EveryReplyIsAnUnflashedMessageOfThePlugIn) {
  for (const TypedLine& typed : typed_) {
    for (const auto& flags : typed.flags) {
      EXPECT_EQ(flags, (std::array<bool, 5>{true, true, false, false, false})) << typed.line;
    }
  }
  for (const SimChatLine& line : run_->chat) {
    EXPECT_EQ(line.handler, "Varnoke");
    EXPECT_EQ(line.sender, "");
  }
}

TEST_F(ChatEndToEnd, StatusWithNothingActiveNoTokenAndNoConnection) {
  const Lines status = {
      "airports: (none active) | no token | not controlling | claimed runways: 0 | THL: claimed airports",
      "Use the Varnoke button on the radar to set your token + claim runways. Command: .vrn token <t>"};
  EXPECT_TRUE(Typed(0, ".vrn").taken);
  EXPECT_EQ(Typed(0, ".vrn").replies, status);
  EXPECT_TRUE(Typed(1, ".vrnfoo").taken);
  EXPECT_EQ(Typed(1, ".vrnfoo").replies, status);
}

TEST_F(ChatEndToEnd, HelpShowsTheSixLinesAndOnlyDotVrnIsTaken) {
  EXPECT_EQ(Typed(2, ".vrn help").replies,
            (Lines{"Varnoke commands:", ".vrn (status)  |  .vrn token <t>  |  .vrn auto [on|off]",
                   ".vrn thl  |  .vrn logthl  |  .vrn logrel  |  .vrn loglead  |  .vrn ftg <callsign> [ICAO] [cancel]",
                   ".vrn autotime <10-60>  |  .vrn minzoom <1-500>",
                   ".vrn apron [dim|normal] [<off%> [<on%>]]   (APRON-bar declutter + its 10-100% dim ratios)",
                   ".vrn releaseall  |  .vrn recenter  |  .vrn reload  |  .vrn log"}));
  EXPECT_FALSE(Typed(3, "xvrn").taken);
  EXPECT_TRUE(Typed(3, "xvrn").replies.empty());
}

TEST_F(ChatEndToEnd, TokenIsWrittenToTheTokenFile) {
  EXPECT_EQ(Typed(4, ".vrn token").replies, Lines{"usage: .vrn token <your token>"});
  EXPECT_EQ(Typed(5, ".vrn token \"abc123\"").replies, Lines{"token saved."});
  EXPECT_EQ(Typed(6, ".vrn token").replies, Lines{"usage: .vrn token <your token>"});
  // The bytes, with the line break of the token file; the second usage text
  // left them alone.
  EXPECT_EQ(PluginFile("varnoke-token.txt"), std::string("\x61\x62\x63\x31\x32\x33\x0D\x0A"));
  EXPECT_EQ(json::parse(PluginFile("settings.json")).count("token"), 0u);
}

TEST_F(ChatEndToEnd, SettingCommandsAnswerAndSave) {
  EXPECT_EQ(Typed(7, ".vrn autotime 9").replies, Lines{"usage: .vrn autotime <10-60>   (seconds)"});
  EXPECT_EQ(Typed(8, ".vrn autotime 60").replies, Lines{"Auto re-light time set to 60s."});
  EXPECT_EQ(Typed(9, ".vrn auto on").replies, Lines{"Auto mode ON (re-lights 60s after a manual clear)."});
  EXPECT_EQ(Typed(10, ".vrn minzoom 501").replies, Lines{"usage: .vrn minzoom <1-500>   (NM)"});
  EXPECT_EQ(Typed(11, ".vrn apron").replies, Lines{"Apron bars: DIM  (off 45% / lit 85%)"});

  const std::string settings = PluginFile("settings.json");
  Lines lines;
  std::istringstream in(settings);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  \"autoMode_time\": 60,"), lines.end()) << settings;
  const json saved = json::parse(settings);
  EXPECT_EQ(saved["autoMode"], true);
  EXPECT_EQ(saved["apronDim"], true);
  EXPECT_EQ(saved["minZoom"], 30);
}

TEST_F(ChatEndToEnd, ReleaseAllAnswers) {
  EXPECT_EQ(Typed(12, ".vrn releaseall").replies, Lines{"Releasing all your runway claims."});
}

}  // namespace
