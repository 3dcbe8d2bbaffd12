// The service's plug-in version, asked until one request succeeded.
#pragma once

// GET "/api/version?platform=revadirid" without a token. On a 2xx answer
// `versionKnown` becomes true whatever the body holds; a "version" text that
// is not empty goes into serverVersion (under stateMutex) and
// serverVersionKnown is raised; an unreadable body changes nothing else (one
// log line). Service worker thread; the caller must not hold stateMutex.
void CheckServiceVersion(bool& versionKnown);
