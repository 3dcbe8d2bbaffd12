// varnoke-localservice: the local stand-in for the lighting web service.
// Loads the airports of --data, serves the protocol and the test controls
// over TLS on loopback, and ends cleanly on SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "localservice/api.h"
#include "localservice/faults.h"
#include "localservice/options.h"
#include "localservice/request_log.h"
#include "localservice/server.h"
#include "localservice/state.h"
#include "localservice/tls.h"

namespace {

int Fail(int code, const std::string& message) {
  std::cerr << "varnoke-localservice: " << message << '\n';
  return code;
}

Router BuildRouter() {
  Router router;
  AddVersionRoutes(router);
  AddMapRoutes(router);
  AddStatusRoutes(router);
  AddLeadRoutes(router);
  AddClaimRoutes(router);
  AddEventRoutes(router);
  AddPanelRoutes(router);
  AddPlugInConfigRoutes(router);
  AddDeviceLinkRoutes(router);
  AddThlRoutes(router);
  AddScopeStateRoutes(router);
  AddFtgRoutes(router);
  AddTestControlRoutes(router);
  return router;
}

}  // namespace

int main(int argc, char** argv) {
  ServiceOptions options;
  std::string error;
  if (!ParseServiceOptions(argc, argv, options, error)) {
    return Fail(2, error + "\n" + kServiceUsage);
  }
  if (options.help) {
    std::cout << kServiceHelp << '\n';
    return 0;
  }

  // A peer that hangs up must not kill us; the stop signals are taken by
  // sigwait below, so every thread started later must block them.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TlsFiles tls{"", options.tlsCert, options.tlsKey};
  if (!options.tlsDir.empty()) {
    std::vector<std::string> dnsNames, ipAddresses;
    ServiceCertificateNames(dnsNames, ipAddresses);
    if (!MakeThrowAwayCertificates(options.tlsDir, dnsNames, ipAddresses, tls, error)) {
      return Fail(1, error);
    }
  }

  std::vector<AirportData> airports;
  if (!LoadAirports(options.dataDir, airports, error)) return Fail(2, error);

  ServiceState state(airports);
  if (!options.actFile.empty() && !ApplyStartActions(state, options.actFile, error)) return Fail(2, error);
  RequestLog log(options.logFile, options.quietPolls);
  if (!log.fileOk()) return Fail(2, options.logFile + ": cannot open the log file");
  FaultTable faults;
  if (!options.faultsFile.empty() && !AddStartFaults(faults, options.faultsFile, error)) return Fail(2, error);
  ServiceContext context{state, log, faults};
  const Router router = BuildRouter();

  LocalServer server(context, router);
  if (!server.Start(tls.certFile, tls.keyFile, options.port, error)) return Fail(1, error);
  if (options.printPort) {
    std::printf("port %d\n", server.port());
    std::fflush(stdout);
  }

  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  server.Stop();
  return 0;
}
