// Runway claims:
//   POST /api/claims/releaseAll {} or {"scope": id} (token): releases every
//        claim held by the token's account.
#include <algorithm>
#include <mutex>

#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/state.h"

void AddClaimRoutes(Router& router) {
  router.Add("POST", "/api/claims/releaseAll",
             [](ServiceContext& context, const ApiRequest& request,
                const std::vector<std::string>&, ApiReply& reply) {
               nlohmann::json body = nlohmann::json::object();
               if (!request.body.empty() && !ParseJsonObjectBody(request, reply, body)) return;
               std::lock_guard<std::mutex> lock(context.state.stateMutex);
               AuthResult auth;
               if (!RequireValidToken(context.state, request, reply, auth)) return;
               auto& claims = context.state.claims;
               const auto before = claims.size();
               claims.erase(std::remove_if(claims.begin(), claims.end(),
                                           [&](const Claim& c) { return c.account == auth.account; }),
                            claims.end());
               const auto released = before - claims.size();
               if (released > 0) context.state.changed.notify_all();
               ReplyJson(reply, 200, nlohmann::json{{"ok", true}, {"released", released}});
             });
}
