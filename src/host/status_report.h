// The status report ".vrn" answers with: where the plug-in stands.
#pragma once

#include <string>
#include <vector>

// The report's lines: the status line (active airports, connection,
// controller, runways held), the claims still held at airports that are no
// longer active (only when there are any), and the token hint. Caller holds
// stateMutex.
std::vector<std::string> BuildStatusReport();

// Shows the report in the chat, one message per line. Host thread; takes
// stateMutex to build it, so the caller must not hold it.
void ReportStatus();
