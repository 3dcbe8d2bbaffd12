// The lighting control panel (token):
//   POST /api/panel/pair {"icaos", "primary", "runways"} -> {"path"}: pairs a
//     panel page with the scope's airports.
//   POST /api/panel/ground {"hash", "icao"}: the probe -> {"need": true}, or
//     {"need": false, "unchanged": true} when the service holds that hash.
//   POST /api/panel/ground {"hash", "icao", "maps", "sector"}: the upload ->
//     {"stored": true}; 400 when the hash is not the document's own.
#include <cstdio>
#include <mutex>

#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/panel.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;

// An empty array counts as a string array.
bool IsStringArray(const nlohmann::json& value) {
  if (!value.is_array()) return false;
  for (const auto& item : value)
    if (!item.is_string()) return false;
  return true;
}

void Pair(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const auto icaos = body.find("icaos");
  const auto primary = body.find("primary");
  const auto runways = body.find("runways");
  // Each end() test must stay ahead of the dereference beside it; the || chain stops at the first
  // failure, so a missing member is never read.
  if (icaos == body.end() || !IsStringArray(*icaos) || primary == body.end() || !primary->is_string() ||
      runways == body.end() || !runways->is_object()) {
    ReplyError(reply, 400, "pair: expected {\"icaos\": [texts], \"primary\": text, \"runways\": object}");
    return;
  }
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  PanelState& panel = context.state.panel;
  // Numbers follow the list's length: the first pairing gets /lcp/pair/1, the third /lcp/pair/3.
  // They stay distinct only while pairings are appended and not removed, and while the count and
  // the push share one lock.
  std::string path = "/lcp/pair/";
  path += std::to_string(panel.pairings.size() + 1);
  panel.pairings.push_back({auth.account, *icaos, primary->get<std::string>(), *runways, path});
  ReplyJson(reply, 200, nlohmann::json{{"path", path}});
}

// The document's own text without "hash": the body as the plug-in writes it
// is {"hash":"<hash>", followed by the other members.
bool HashMatchesDocument(const std::string& body, const std::string& hash, const std::string& icao) {
  // The match is literal, without spaces: {"hash":"ab","icao":"X"} with hash "ab" loses its first
  // 13 characters, gets its brace back and is fingerprinted as {"icao":"X"}. A body that is
  // shorter or begins otherwise fails the comparison, so the append below starts within the text.
  std::string prefix = "{\"hash\":\"";
  prefix += hash;
  prefix += "\",";
  if (body.compare(0, prefix.size(), prefix) != 0) return false;
  std::string text = "{";
  text.append(body, prefix.size());
  return GroundMapFingerprint(text, icao) == hash;
}

void Ground(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const auto hash = body.find("hash");
  const auto icao = body.find("icao");
  if (hash == body.end() || !hash->is_string() || icao == body.end() || !icao->is_string()) {
    ReplyError(reply, 400, "ground: expected \"hash\" and \"icao\" texts");
    return;
  }
  // Either member alone makes the request an upload, so a half-filled one is refused below and not
  // taken for a probe.
  const bool upload = body.contains("maps") || body.contains("sector");
  // Indexing a non-const json adds a null for a missing key, which then fails is_array(). This
  // alters only the parsed copy; request.body keeps the text that is hashed.
  if (upload && !(body["maps"].is_array() && body["sector"].is_array())) {
    ReplyError(reply, 400, "ground: an upload carries \"maps\" and \"sector\" arrays");
    return;
  }
  // Hashes the received text, as dumping the parsed body could change member order or spacing and
  // so the fingerprint. It runs before the lock, so a large map does not hold up other requests.
  if (upload && !HashMatchesDocument(request.body, *hash, *icao)) {
    ReplyError(reply, 400, "ground: \"hash\" is not the fingerprint of this document");
    return;
  }
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  PanelState& panel = context.state.panel;
  if (!upload) {
    // Counts each probe that passes the token check, whether or not the map is held.
    ++panel.probes[*icao];
    // Uses find, because indexing would create an empty entry for an airport that has uploaded
    // nothing.
    const auto held = panel.groundMaps.find(*icao);
    if (held != panel.groundMaps.end() && held->second.hash == *hash) {
      ReplyJson(reply, 200, nlohmann::json{{"need", false}, {"unchanged", true}});
    } else {
      ReplyJson(reply, 200, nlohmann::json{{"need", true}});
    }
    return;
  }
  // One entry per airport: a new upload overwrites the hash and sizes, while "uploads" goes on
  // counting. Only the sizes of the arrays are kept, not their content.
  StoredGroundMap& stored = panel.groundMaps[*icao];
  stored.hash = *hash;
  stored.bytes = request.body.size();
  stored.maps = body["maps"].size();
  stored.sector = body["sector"].size();
  ++stored.uploads;
  ReplyJson(reply, 200, nlohmann::json{{"stored", true}, {"hash", stored.hash}});
}

}  // namespace

// Each byte is mixed in by xor and then a multiplication that wraps at 64 bits, so the order of
// the bytes matters. The plug-in's hash must come from the same steps, or its uploads are refused.
std::string GroundMapFingerprint(std::string_view documentText, std::string_view icao) {
  std::uint64_t state = 0x14650FB0739D0383ULL;
  auto feed = [&state](std::string_view text) {
    for (const char c : text) {
      // Without the cast a signed char of 0x80 or more would be sign-extended and flip the upper
      // bits too, giving another result on platforms where char is unsigned.
      state ^= static_cast<unsigned char>(c);
      state *= 0x100000001b3ULL;
    }
  };
  feed(documentText);
  // The separator keeps the two texts apart: "ab" with "c" would otherwise hash like "a" with
  // "bc".
  feed(std::string_view("\x1F", 1));
  feed(icao);
  // Sixteen hex digits and the terminating zero. Padding fixes the width, so a state of 0xab
  // becomes 00000000000000ab.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state));
  return text;
}

// Takes no lock, so the caller must keep the panel from changing meanwhile. The explicit array and
// object make an empty panel show [] and {} where a default json would show null.
nlohmann::json DumpPanelState(const PanelState& panel) {
  nlohmann::json pairings = nlohmann::json::array();
  for (const PanelPairing& p : panel.pairings) {
    pairings.push_back({{"account", p.account}, {"icaos", p.icaos}, {"primary", p.primary},
                        {"runways", p.runways}, {"path", p.path}});
  }
  nlohmann::json maps = nlohmann::json::object();
  for (const auto& [icao, stored] : panel.groundMaps) {
    maps[icao] = {{"hash", stored.hash}, {"bytes", stored.bytes}, {"maps", stored.maps},
                  {"sector", stored.sector}, {"uploads", stored.uploads}};
  }
  return {{"pairings", pairings}, {"groundMaps", maps}, {"probes", panel.probes}};
}

void AddPanelRoutes(Router& router) {
  router.Add("POST", "/api/panel/pair", Pair);
  router.Add("POST", "/api/panel/ground", Ground);
}
