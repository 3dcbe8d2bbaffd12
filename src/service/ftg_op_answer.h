// The service's answer to a refused or failed FTG operation, as the outbox
// reads it. Pure; any thread.
#pragma once

#include <string>

struct FtgOpAnswer {
  std::string error;         // the "error" text fit for the chat and the log; "" when there is none
  bool revMismatch = false;  // the whole text (not only what is shown) says the route was built on another network revision
  bool notDone = false;      // an object whose "ok" is false: the service did not do it, whatever its status
};

// Reads `reply`: its string "error" when it is a JSON object that has one,
// without control bytes and capped (CleanServiceText), and whether its "ok"
// is false; nothing for any other reply, an empty one included.
FtgOpAnswer ReadFtgOpAnswer(const std::string& reply);
