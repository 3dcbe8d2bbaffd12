/*
 * Compares dotted version numbers and tells the controller whether the service reports a newer
 * one. ShowVersionNotice copies the server's version under the lock, lets IsNewerVersion compare
 * it with the plug-in's own, and shortens the site address for the message. An empty server
 * version leads to the "latest version" text.
 */
#include "host/version_notice.h"

#include <cctype>
#include <climits>
#include <mutex>

#include "state/shared_state.h"
#include "util/log.h"
#include "util/product.h"

namespace {

struct Version {
  long long part[3] = {0, 0, 0};
  bool overflow = false;
};

// Scans like sscanf "%d.%d.%d" (blanks and a sign before each number), but
// notes a number beyond the int range instead of letting it wrap.
Version ScanVersion(const std::string& text) {
  Version v;
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // A missing part ends the scan and stays 0, so "1.4" equals "1.4.0". Text after the third
      // number is ignored.
      if (i >= text.size() || text[i] != '.') break;
      ++i;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) break;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // Stops growing once past 2147483648, so a long run of digits cannot overflow the long long;
      // the remaining digits are still skipped. The extra 1 lets -2147483648 through.
      if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) {
      v.overflow = true;
      break;
    }
    v.part[k] = value;
  }
  return v;
}

}  // namespace

bool IsNewerVersion(const std::string& candidate, const std::string& reference) {
  const Version a = ScanVersion(candidate);
  const Version b = ScanVersion(reference);
  if (a.overflow || b.overflow) return false;
  for (int k = 0; k < 3; ++k) {
    // Compares numbers, not text: 1.10.0 is newer than 1.9.5 because 10 > 9.
    if (a.part[k] != b.part[k]) return a.part[k] > b.part[k];
  }
  return false;
}

std::string SiteHostName(const std::string& url) {
  std::string host = url;
  // The scheme goes first, or the colon in "://" would be taken for the end of the host.
  if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  if (const size_t end = host.find_first_of("/:?#"); end != std::string::npos) host.erase(end);
  return host;
}

void ShowVersionNotice() {
  std::string version;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    version = serverVersion;
  }
  if (!version.empty() && IsNewerVersion(version, pluginVersion)) {
    ShowChatMessage("v" + version + " available, download it " + SiteHostName(siteUrl), true, true);
  } else {
    ShowChatMessage(std::string("you have the latest version v") + pluginVersion, false, false);
  }
}
