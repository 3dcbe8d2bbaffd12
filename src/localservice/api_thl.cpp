// The THL engine's recordings (token required):
//   POST /api/thl/<ICAO>/frames {"runway", "params", "spans", "frames":
//        {"t0", "ac", "f"}}: one red episode of a THL runway, kept for
//        review (the newest kKeptThlFrames per airport); 400 for a document
//        of another shape.
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;
using nlohmann::json;

// What is wrong with a frames document, "" when nothing is.
std::string FramesDocumentError(const json& body) {
  const auto member = [&](const char* key) { return body.find(key); };
  if (member("runway") == body.end() || !member("runway")->is_string()) return "\"runway\" must be a string";
  if (member("params") == body.end() || !member("params")->is_object()) return "\"params\" must be an object";
  if (member("spans") == body.end() || !member("spans")->is_array()) return "\"spans\" must be an array";
  const auto frames = member("frames");
  if (frames == body.end() || !frames->is_object()) return "\"frames\" must be an object";
  const auto t0 = frames->find("t0");
  const auto ac = frames->find("ac");
  const auto f = frames->find("f");
  if (t0 == frames->end() || !t0->is_number()) return "\"frames.t0\" must be a number";
  if (ac == frames->end() || !ac->is_array()) return "\"frames.ac\" must be an array";
  if (f == frames->end() || !f->is_array()) return "\"frames.f\" must be an array";
  return "";
}

void PostFrames(ServiceContext& context, const ApiRequest& request, const Captures& captures, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(context.state, captures[1], reply);
  if (!airport) return;
  const std::string error = FramesDocumentError(body);
  if (!error.empty()) return ReplyError(reply, 400, "THL frames: " + error);
  std::vector<json>& kept = context.state.thlFrames[airport->data->icao];
  kept.push_back(std::move(body));
  if (kept.size() > kKeptThlFrames) kept.erase(kept.begin());
  ReplyJson(reply, 200, json{{"ok", true}});
}

}  // namespace

void AddThlRoutes(Router& router) { router.Add("POST", R"(/api/thl/([^/]+)/frames)", PostFrames); }
