// GET /api/version: the plug-in version the service currently offers.
#include <mutex>

#include "localservice/api.h"
#include "localservice/state.h"

void AddVersionRoutes(Router& router) {
  router.Add("GET", "/api/version", [](ServiceContext& context, const ApiRequest&,
                                       const std::vector<std::string>&, ApiReply& reply) {
    // Held until the handler returns, so a writer that also takes stateMutex cannot change the
    // version string while it is copied into the JSON.
    std::lock_guard<std::mutex> lock(context.state.stateMutex);
    ReplyJson(reply, 200, nlohmann::json{{"version", context.state.version}});
  });
}
