#include "host/chat_command.h"

#include <strings.h>

bool HandleChatCommand(CVrnPlugIn*, const char* line) {
  return line && ::strncasecmp(line, ".vrn", 4) == 0;
}
