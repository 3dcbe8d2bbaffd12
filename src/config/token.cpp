#include "config/token.h"

#include "platform/http/request_headers.h"
#include "state/airport_store.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "state/vacc_cache.h"

namespace {

// What the service told us about claims belonged to the old token. Empties the
// airport state store; with no records and no pins left, rebuilding the
// ownership maps empties every airport's entries (raising ownershipChanged
// when THL or REL entries went). Caller holds stateMutex.
void ForgetClaimsOfOldToken() {
  ClearAirportStates();
  RefreshAllOwnership();
}

}  // namespace

std::string TrimTokenText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

bool IsUsableToken(std::string_view token) {
  return !token.empty() && token.size() <= kMaxTokenBytes && IsVisibleAscii(token);
}

bool SetToken(const std::string& text) {
  const std::string token = TrimTokenText(text);
  if (!token.empty() && !IsUsableToken(token)) return false;
  if (token == authToken) return true;
  authToken = token;

  StartTokenVerdictOver(tokenAuth);

  ResetVaccSettings();
  ForgetClaimsOfOldToken();
  return true;
}
