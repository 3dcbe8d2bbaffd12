// ".vrn": recognition, the words, and the table of sub-commands. Anything the
// table does not know, ".vrn" alone included, shows the status report.
#include "host/chat_command.h"

#include <strings.h>

#include "host/chat_commands.h"
#include "host/chat_words.h"
#include "host/status_report.h"
#include "util/log.h"

namespace {

// Takes a chat line from recognition to reply. The line is matched by its prefix and split, and
// its lower-cased second word is looked up in a table of handlers. The matching handler gets the
// plug-in, the whole line and the remaining words, and answers through ChatReply.
void RunThlCommand(const ChatCommand&) {
  ChatReply("THL: RevaDirid targets - claim and arm each runway from the THL checkbox");
}

void RunHelpCommand(const ChatCommand&) {
  for (const char* line : {
           "Varnoke commands:",
           ".vrn (status)  |  .vrn token <t>  |  .vrn auto [on|off]",
           ".vrn thl  |  .vrn logthl  |  .vrn logrel  |  .vrn loglead  |  .vrn ftg <callsign> [ICAO] [cancel]",
           ".vrn autotime <10-60>  |  .vrn minzoom <1-500>",
           ".vrn apron [dim|normal] [<off%> [<on%>]]   (APRON-bar declutter + its 10-100% dim ratios)",
           ".vrn releaseall  |  .vrn recenter  |  .vrn reload  |  .vrn log",
       }) {
    ChatReply(line);
  }
}

struct SubCommand {
  const char* name;
  void (*run)(const ChatCommand&);
};

// Names must be lower case, since the typed word is lowered before the comparison. Whole words are
// compared, so "log" does not catch "logthl".
constexpr SubCommand kSubCommands[] = {
    {"token", RunTokenCommand},       {"reload", RunReloadCommand},     {"log", RunLogCommand},
    {"autotime", RunAutoTimeCommand}, {"minzoom", RunMinZoomCommand},   {"apron", RunApronCommand},
    {"auto", RunAutoCommand},         {"thl", RunThlCommand},           {"logthl", RunThlLogCommand},
    {"loglead", RunLeadLogCommand},   {"logrel", RunRelLogCommand},     {"ftg", RunFtgCommand},
    {"recenter", RunRecenterCommand}, {"releaseall", RunReleaseAllCommand}, {"help", RunHelpCommand},
};

}  // namespace

void ChatReply(const std::string& text) { ShowChatMessage(text, false, true); }

bool HandleChatCommand(CVrnPlugIn* plugin, const char* line) {
  // Only four characters are compared: ".vrnx help" is taken too, while a leading blank makes the
  // line pass by.
  if (!line || ::strncasecmp(line, ".vrn", 4) != 0) return false;
  if (!plugin) return true;
  std::vector<std::string> words = SplitChatWords(line);
  // The first word is ".vrn" and whatever is run together with it.
  const std::string name = words.size() > 1 ? LowerAscii(words[1]) : std::string();
  // With fewer than two words, begin() + 2 would pass the end, so the range becomes empty instead.
  const std::vector<std::string> args(words.size() > 2 ? words.begin() + 2 : words.end(), words.end());
  for (const SubCommand& sub : kSubCommands) {
    if (name == sub.name) {
      // The line is a view of the caller's text, valid only during this call.
      sub.run(ChatCommand{*plugin, line, args});
      return true;
    }
  }
  ReportStatus();
  return true;
}
