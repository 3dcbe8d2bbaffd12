/*
 * Carries out the claim, LVP, sign-in and page commands. A claim click works on the shared tables
 * under stateMutex: it looks for a refusal first, then changes the local claim and intent, and
 * queues a numbered request in claimOutbox. The LVP commands toggle one airport or open and close
 * a panel; the others flip view state, raise request flags or call a helper. The returned
 * AfterCommand says whether a refresh should follow.
 */
#include "scope/claim_commands.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/https_client.h"
#include "scope/claims_list.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "service/device_link.h"
#include "state/airport_key_tables.h"
#include "state/airport_store.h"
#include "state/claim_intents.h"
#include "state/keys.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// The two tables are references to shared state, so a write through them changes the live claims
// and needs stateMutex.
struct ClaimKind {
  FlagTable& claims;
  TextTable& owners;
  const char* refusalPrefix;  // before the reason of a refusal
  const char* heldText;       // "Runway 25C" + heldText + owner + "."
  const char* displayName;    // "Runway", "THL", "REL"
};

ClaimKind KindTables(const std::string& kind) {
  if (kind == "thl") return {thlClaims, thlClaimOwners, "Cannot claim THL. ", " held by ", "THL"};
  if (kind == "rel") return {relClaims, relClaimOwners, "Cannot claim REL. ", " held by ", "REL"};
  return {barClaims, barClaimOwners, "Cannot claim runway. ", " claimed by ", "Runway"};
}

// The reason the click cannot claim or release, or "". Caller holds
// stateMutex.
std::string RefusalOf(const std::string& kind, const ClaimKind& tables, const std::string& runway, bool mine,
                      const std::string& owner) {
  if (!controllerEligible) return std::string(tables.refusalPrefix) + "Not connected to VATSIM.";
  if (tokenAuth.claimsRevoked)
    return std::string(tables.refusalPrefix) + "The server rejected your token - use Change token in the Varnoke menu.";
  // APRON as a runway claim can be taken while someone else holds it. The holder test also lets a
  // click on one's own claim through, since that click is a release.
  const bool sharedApron = kind == "bar" && runway == "APRON";
  if (!mine && !owner.empty() && !sharedApron)
    return std::string(tables.displayName) + " " + runway + tables.heldText + owner + ".";
  return "";
}

}  // namespace

AfterCommand ToggleRunwayClaim(ScopeScreen&, const CommandCall& call) {
  const std::string kind = call.text.substr(0, call.text.find(kKeySeparator));
  const std::string& icao = call.fields.at(0);
  const std::string& runway = call.fields.at(1);
  const std::string key = MakeCompositeKey(icao, runway);
  const std::string kindKey = MakeCompositeKey(key, kind);
  std::lock_guard<std::mutex> lock(stateMutex);
  ClaimKind tables = KindTables(kind);
  const auto held = tables.claims.find(key);
  // An entry can be present yet false, because releasing a runway stores false while THL and REL
  // entries are erased; presence alone does not prove a claim.
  const bool mine = held != tables.claims.end() && held->second;
  const auto holder = tables.owners.find(key);
  const std::string owner = holder == tables.owners.end() ? std::string() : holder->second;

  if (const std::string refusal = RefusalOf(kind, tables, runway, mine, owner); !refusal.empty()) {
    generalNotice = {refusal, false};
    return AfterCommand::kRefresh;
  }
  // Shown at once; the service's answer confirms or corrects it.
  if (kind == "bar") tables.claims[key] = !mine;
  else if (mine) tables.claims.erase(key);
  else tables.claims[key] = true;
  airportStates.claimPins[MakePinKey(kind, icao, runway)] = ClaimPin{!mine, NowSeconds()};
  FlagTable& intents = ClaimIntentsOf(kind);
  if (mine) intents.erase(key);
  else intents[key] = true;
  // A manual claim or release ends any automatic re-claim of it.
  autoReclaimKeys.erase(kindKey);
  // Each request for the same key and kind carries a number one higher than the one before,
  // counted under the lock.
  claimOutbox.push_back({mine ? "release" : "claim", icao, runway, kind, true, ++claimRequestSeq[kindKey]});
  if (kind != "bar") ownershipChanged.store(true);
  ++changeCounter;
  return AfterCommand::kRefresh;
}

// Unlike ToggleRunwayClaim, this tests neither eligibility nor holder before it releases, and it
// erases a runway's entry instead of storing false.
AfterCommand ReleaseInactiveClaim(ScopeScreen&, const CommandCall& call) {
  const std::string& icao = call.fields.at(0);
  const std::string& runway = call.fields.at(1);
  const std::string& kind = call.fields.at(2);
  const std::string key = MakeCompositeKey(icao, runway);
  const std::string kindKey = MakeCompositeKey(key, kind);
  std::lock_guard<std::mutex> lock(stateMutex);
  KindTables(kind).claims.erase(key);
  ClaimIntentsOf(kind).erase(key);
  autoReclaimKeys.erase(kindKey);
  claimOutbox.push_back({"release", icao, runway, kind, true, ++claimRequestSeq[kindKey]});
  EraseClaimRecords(icao, runway, kind);
  ++changeCounter;
  WriteLogLine("release (not-active airport): " + KeyForDisplay(key) + " (" + kind + ")");
  return AfterCommand::kRefresh;
}

AfterCommand ToggleAirportRows(ScopeScreen&, const CommandCall& call) {
  const std::string& icao = call.fields.at(0);
  if (!expandedClaimAirports.erase(icao)) expandedClaimAirports.insert(icao);
  return AfterCommand::kRefresh;
}

AfterCommand SwitchLvpOfClaims(ScopeScreen&, const CommandCall&) {
  std::vector<std::string> airports;
  {
    // The lock covers only the making of the list, so ToggleLvp runs without stateMutex, as it
    // does in SwitchAirportLvp.
    std::lock_guard<std::mutex> lock(stateMutex);
    airports = ListBarClaimAirports();
  }
  // The claims ended after the row was drawn.
  if (airports.empty()) return AfterCommand::kNoRefresh;
  if (airports.size() == 1) {
    ToggleLvp(airports.front());
  } else {
    lvpPanelOpen = true;
    menuOpen = false;
  }
  return AfterCommand::kRefresh;
}

AfterCommand SwitchAirportLvp(ScopeScreen&, const CommandCall& call) {
  ToggleLvp(call.fields.at(0));
  return AfterCommand::kRefresh;
}

AfterCommand CloseLvpPanel(ScopeScreen&, const CommandCall&) {
  lvpPanelOpen = false;
  return AfterCommand::kRefresh;
}

AfterCommand StartBrowserSignIn(ScopeScreen&, const CommandCall&) {
  RequestDeviceLink();
  return AfterCommand::kRefresh;
}

AfterCommand CancelBrowserSignIn(ScopeScreen&, const CommandCall&) {
  CancelDeviceLink();
  return AfterCommand::kRefresh;
}

AfterCommand RequestLightingPanel(ScopeScreen&, const CommandCall&) {
  // Raising a flag that is still up changes nothing, so repeated clicks merge into one request.
  panelPairRequested.exchange(true);
  groundExportRequested.exchange(true);
  return AfterCommand::kRefresh;
}

// The added slash makes the site text match up to its end: a longer host name that merely begins
// the same way fails, and so does the bare site without a slash.
bool IsServiceSitePage(const std::string& address, const std::string& site) {
  const std::string prefix = site + "/";
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  // The cast matters where char is signed: byte 0xE9 would be -23 and count as a control
  // character.
  return std::none_of(address.begin(), address.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The text must hold the word and one separator, 8 characters, or substr throws. An address that
// fails the test opens nothing and leaves no notice.
AfterCommand OpenServicePage(ScopeScreen&, const CommandCall& call) {
  // Everything after the word, taken whole.
  const std::string address = call.text.substr(std::string("srvmenu").size() + 1);
  if (IsServiceSitePage(address, siteUrl)) OpenInBrowser(address);
  return AfterCommand::kRefresh;
}
