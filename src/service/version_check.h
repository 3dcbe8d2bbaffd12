// The service's plug-in version, asked until one request succeeded.
#pragma once

#include "service/server_waits.h"

// GET "/api/version?platform=revadirid" without a token. On a 2xx answer
// `versionKnown` becomes true whatever the body holds; a "version" text that
// is not empty goes into serverVersion (under stateMutex) and
// serverVersionKnown is raised; an unreadable body changes nothing else (one
// log line). Not asked while the service's wait for it runs (`waits`).
// Service worker thread; the caller must not hold stateMutex.
void CheckServiceVersion(bool& versionKnown, ServerWaits& waits);
