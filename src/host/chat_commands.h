// The ".vrn" sub-commands, one handler each, as the dispatcher in
// chat_command.cpp calls them. Every handler runs on the host thread without
// stateMutex held; it takes the lock itself for shared state and never holds
// it across a host call, a save or a chat reply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CVrnPlugIn;

// One typed line on its way to a handler.
struct ChatCommand {
  CVrnPlugIn& plugin;
  std::string_view line;           // the whole line as typed
  std::vector<std::string> args;   // the words after the sub-command
};

// Shows a reply of the command in the chat.
void ChatReply(const std::string& text);

// chat_token_command.cpp
void RunTokenCommand(const ChatCommand& command);
void RunReloadCommand(const ChatCommand& command);

// chat_log_commands.cpp
void RunLogCommand(const ChatCommand& command);
void RunThlLogCommand(const ChatCommand& command);
void RunLeadLogCommand(const ChatCommand& command);
void RunRelLogCommand(const ChatCommand& command);

// chat_setting_commands.cpp
void RunAutoTimeCommand(const ChatCommand& command);
void RunMinZoomCommand(const ChatCommand& command);
void RunApronCommand(const ChatCommand& command);
void RunAutoCommand(const ChatCommand& command);
void RunRecenterCommand(const ChatCommand& command);

// chat_ftg_command.cpp
void RunFtgCommand(const ChatCommand& command);

// chat_release_command.cpp
void RunReleaseAllCommand(const ChatCommand& command);
