#include "config/token.h"

#include "config/pinned_settings.h"
#include "state/shared_state.h"

namespace {

// What the service told us about claims belonged to the old token. Empties the
// airport state store; with no records and no pins left, every airport's
// ownership entries go too. THL and REL runway selection depends on them.
// Caller holds stateMutex.
void ForgetClaimsOfOldToken() {
  airportStates = AirportStateStore{};
  const bool selectionChanged = !thlClaims.empty() || !relClaims.empty();
  barClaims.clear();
  thlClaims.clear();
  relClaims.clear();
  barClaimOwners.clear();
  thlClaimOwners.clear();
  relClaimOwners.clear();
  if (selectionChanged) ownershipChanged.store(true);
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
  if (token.empty()) return false;
  for (const char c : token) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

bool SetToken(const std::string& text) {
  const std::string token = TrimTokenText(text);
  if (!token.empty() && !IsUsableToken(token)) return false;
  if (token == authToken) return true;
  authToken = token;

  tokenAuth.authState = 0;
  ++tokenAuth.tokenGeneration;
  tokenAuth.probeLevel = -1;
  tokenAuth.nextTry = 0.0;
  tokenAuth.probeAttempt = 0;
  tokenAuth.settledAttempt = tokenAuth.lastAttempt;
  tokenAuth.rejectNoticeDue = false;
  tokenAuth.claimsRevoked = false;
  tokenAuth.claimsDropped = false;

  ResetVaccSettings();
  ForgetClaimsOfOldToken();
  return true;
}
