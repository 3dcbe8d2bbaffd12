// The ".vrn" chat command.
#pragma once

class CVrnPlugIn;

// Handles one typed line on the host thread; true when the line began with
// ".vrn" (case-insensitive) and was taken.
bool HandleChatCommand(CVrnPlugIn* plugin, const char* line);
