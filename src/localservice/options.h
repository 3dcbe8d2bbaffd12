// The command line:
//   varnoke-localservice --data DIR [--port N]
//       [--tls-cert FILE --tls-key FILE | --tls-dir DIR] [--print-port] [--log FILE]
//       [--act FILE] [--faults FILE] [--quiet-polls] [--help]
#pragma once

#include <string>

struct ServiceOptions {
  std::string dataDir;
  int port = 0;  // 0: a free port
  std::string tlsCert;
  std::string tlsKey;
  std::string tlsDir;
  bool printPort = false;
  std::string logFile;
  // In the log file, a GET already written with the same path and status is
  // counted instead of written, and the counts go out every 30 s: the
  // plug-in's polling no longer buries its other requests.
  bool quietPolls = false;
  bool help = false;  // --help: print the usage and exit 0
  // A JSON array of test-control actions (the bodies "/_test/act" takes),
  // applied in order before the first request is served.
  std::string actFile;
  // A JSON array of fault rules (the bodies "/_test/faults" takes), in
  // force from the first request on.
  std::string faultsFile;
};

// False with a message naming the offending argument.
bool ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error);

extern const char* const kServiceUsage;
// The usage with a line on every option, for --help.
extern const char* const kServiceHelp;
