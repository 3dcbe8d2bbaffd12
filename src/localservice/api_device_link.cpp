// The browser sign-in: "/api/link/start" opens a link for a computer and
// names the page where the controller approves it; "/api/link/poll" tells
// the plug-in whether that happened, handing the token over once. The
// approval page is played by "/_test/link".
#include <chrono>
#include <mutex>
#include <random>

#include "localservice/api.h"
#include "localservice/state.h"
#include "platform/http/service_address.h"

namespace {

using Captures = std::vector<std::string>;

// How long a link waits for its approval.
constexpr std::chrono::minutes kLinkLifetime{10};

std::string RandomText(std::size_t length, const std::string& alphabet) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex randomMutex;
  std::lock_guard<std::mutex> lock(randomMutex);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[pick(random)]);
  return text;
}

std::string TextOf(const nlohmann::json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void PostStart(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  DeviceLink link;
  link.label = TextOf(body, "label");
  if (link.label.empty()) return ReplyError(reply, 400, "link start: \"label\" must be a non-empty string");
  static const std::string kHex = "0123456789abcdef";
  // No 0/O or 1/I: the short code is read off a screen.
  static const std::string kReadable = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  link.code = RandomText(24, kHex);
  link.secret = RandomText(40, kHex);
  link.shortCode = RandomText(4, kReadable) + "-" + RandomText(4, kReadable);
  link.started = std::chrono::steady_clock::now();
  const std::string page = std::string(kDefaultSiteUrl) + "/link?short=" + link.shortCode;
  nlohmann::json answer{{"code", link.code}, {"secret", link.secret}, {"short", link.shortCode}, {"url", page}};
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  context.state.links.push_back(std::move(link));
  ReplyJson(reply, 200, answer);
}

void PostPoll(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  nlohmann::json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  DeviceLink* link = FindLink(context.state, TextOf(body, "code"), false);
  if (!link || link->secret != TextOf(body, "secret")) return ReplyError(reply, 404, "no such link");
  if (link->verdict == "pending" && std::chrono::steady_clock::now() - link->started > kLinkLifetime) {
    link->verdict = "expire";
  }
  if (link->verdict == "pending") return ReplyJson(reply, 200, nlohmann::json{{"status", "pending"}});
  if (link->verdict == "approve") {
    // Handed over once; the link is spent.
    link->verdict = "delivered";
    return ReplyJson(reply, 200, nlohmann::json{{"status", "ready"}, {"token", link->token}});
  }
  const char* status = link->verdict == "refuse" ? "refused" : link->verdict == "expire" ? "expired" : "used";
  ReplyJson(reply, 410, nlohmann::json{{"status", status}});
}

}  // namespace

void AddDeviceLinkRoutes(Router& router) {
  router.Add("POST", "/api/link/start", PostStart);
  router.Add("POST", "/api/link/poll", PostPoll);
}
