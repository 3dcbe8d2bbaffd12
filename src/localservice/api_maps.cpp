// The airport documents that change rarely and are revalidated by entity tag:
//   GET /api/holds/<ICAO>    the airport map (token), with "X-VRN-Map-Revision"
//   GET /api/runways/<ICAO>  the runway data (no token)
//   GET /api/ftg/<ICAO>      the follow-the-greens state (no token; "paths"
//                            is accepted and changes nothing: no route paths
//                            are served)
// An If-None-Match equal to the current tag answers 304 without a body.
#include <mutex>

#include "localservice/api.h"
#include "localservice/airport_path.h"
#include "localservice/auth.h"
#include "localservice/light_status.h"
#include "localservice/state.h"

namespace {

// AirportPath("holds") gives "/api/holds/([^/]+)"; the group stops at a slash, and the handlers
// below read it as captures[1].
std::string AirportPath(const char* area) {
  return "/api/" + std::string(area) + "/([^/]+)";
}

// The comparison is exact, quotes included. The empty check keeps a request without a tag from
// matching a document whose own tag is empty, which would send a 304 to a client that holds
// nothing.
bool MatchesEntityTag(const ApiRequest& request, const std::string& etag) {
  const std::string wanted = request.Header("if-none-match");
  return !wanted.empty() && (wanted == etag || wanted == "*");
}

// Needs stateMutex held by the caller when "text" or "etag" refers to airport data; both are
// copied into the reply, which can then outlive the lock.
void ReplyDocument(const ApiRequest& request, const std::string& text, const std::string& etag,
                   ApiReply& reply) {
  // Added before the branch so that the 304 carries the tag as well as the 200.
  reply.headers.emplace_back("ETag", etag);
  if (MatchesEntityTag(request, etag)) {
    reply.status = 304;
    reply.body.clear();
    return;
  }
  reply.status = 200;
  reply.contentType = "application/json";
  reply.body = text;
}

}  // namespace

void AddMapRoutes(Router& router) {
  router.Add("GET", AirportPath("holds"),
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AuthResult auth;
               if (!RequireValidToken(context.state, request, reply, auth)) return;
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               // C++ leaves open which of the two calls runs first, so neither may depend on the
               // other having run.
               ReplyDocument(request, ServedHoldsText(*airport), ServedHoldsEtag(*airport), reply);
               // Added after ReplyDocument has chosen the status, so a 304 also tells the client
               // the map revision.
               reply.headers.emplace_back("X-VRN-Map-Revision", airport->mapRevision);
             });
  router.Add("GET", AirportPath("runways"),
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               // The lock is needed even without a token check, since the airport's texts are read
               // from shared state.
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               ReplyDocument(request, airport->data->runwaysText, airport->data->runwaysEtag, reply);
             });
  router.Add("GET", AirportPath("ftg"),
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>& captures, ApiReply& reply) {
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AirportState* airport = AirportOfPath(context.state, captures[1], reply);
               if (!airport) return;
               // The tag comes from the version counter, not from the content: version 3 at "ABCD"
               // gives "ftg-ABCD-3" in quotes. A change to "ftg" that leaves ftgVersion alone
               // would be answered with 304, and the client would keep its old state.
               const std::string etag =
                   "\"ftg-" + airport->data->icao + "-" + std::to_string(airport->ftgVersion) + "\"";
               ReplyDocument(request, airport->ftg.dump(), etag, reply);
             });
}
