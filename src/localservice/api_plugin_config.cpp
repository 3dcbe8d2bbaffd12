// What the service tells the plug-in about itself, without a token: its
// configuration, the lead-on sensor tuning and the pilot-client roster, each
// as "/_test/act" last set it.
#include <mutex>

#include "localservice/api.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;

void GetConfig(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  ReplyJson(reply, 200, nlohmann::json{{"rev", context.state.configRevision}, {"config", context.state.config}});
}

void GetLeadParams(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  ReplyJson(reply, 200,
            nlohmann::json{{"rev", context.state.leadParamsRevision}, {"params", context.state.leadParams}});
}

void GetActivePilots(ServiceContext& context, const ApiRequest&, const Captures&, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  ReplyJson(reply, 200,
            nlohmann::json{{"callsigns", context.state.pilotCallsigns},
                           {"ftgCapable", context.state.ftgCapableCallsigns}});
}

}  // namespace

void AddPlugInConfigRoutes(Router& router) {
  router.Add("GET", "/api/es/config", GetConfig);
  router.Add("GET", "/api/es/leadparams", GetLeadParams);
  router.Add("GET", "/api/varnoke-active", GetActivePilots);
}
