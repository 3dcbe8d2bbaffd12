// The one-time notice of whether a newer plug-in version is available, and the
// version comparison behind it.
#pragma once

#include <string>

// True when `candidate` is newer than `reference`. Each reads as
// major.minor.patch the way "%d.%d.%d" scans it (components not read are 0);
// the first differing component decides. A component that does not fit an int
// makes the result false.
bool IsNewerVersion(const std::string& candidate, const std::string& reference);

// The host name of a site address: "https://varnoke.example/x" gives
// "varnoke.example".
std::string SiteHostName(const std::string& url);

// Shows "v<server> available, download it <site host>" when the service knows
// a newer version, else "you have the latest version v<ours>". Host thread;
// takes stateMutex to copy serverVersion, the caller must not hold it.
void ShowVersionNotice();
