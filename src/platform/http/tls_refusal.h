// A service whose certificate the client refused is not asked again at once:
// after each refusal every new attempt fails unsent for 5, 10, 20, 40, then
// 60 s, so a wrong certificate costs one handshake a while instead of a dozen
// a second. The first answer that comes ends the wait. The first refusal
// after a good stretch is reported as a diagnostic line with the reason and
// left for the plug-in to tell the controller once. Thread-safe.
#pragma once

#include <curl/curl.h>

// Whether a refusal's wait runs now: no attempt may start.
bool TlsRefusalWaitRunning();

// An attempt ended: with `code` and libcurl's error text `detail`, and
// whether a response arrived.
void NoteTlsOutcome(CURLcode code, const char* detail, bool answered);

// True once after the first refusal of a stretch (until an answer comes).
bool TakeTlsRefusalNotice();

// Test only: forgets every refusal.
void ResetTlsRefusalsForTest();
