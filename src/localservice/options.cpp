/*
 * Reads the arguments from left to right into a ServiceOptions, then checks the rules that span
 * several options. A failure stops the parsing with a message in `error`, and the options read up
 * to then stay filled in, so the caller must not use them after false. An option given twice keeps
 * its last value. The usage and help texts are separate strings, so a new option needs a branch in
 * the parser and a mention in both.
 */
#include "localservice/options.h"

#include <cstring>

const char* const kServiceUsage =
    "usage: varnoke-localservice --data DIR [--port N] "
    "[--tls-cert FILE --tls-key FILE | --tls-dir DIR] [--print-port] [--log FILE] [--act FILE] [--faults FILE] [--quiet-polls]";

const char* const kServiceHelp =
    "usage: varnoke-localservice --data DIR [--port N] "
    "[--tls-cert FILE --tls-key FILE | --tls-dir DIR] [--print-port] [--log FILE] [--act FILE] [--faults FILE] [--quiet-polls]\n"
    "The local lighting service: serves the airports of DIR over TLS on 127.0.0.1, with test controls.\n"
    "  --data DIR         one folder per airport (holds.json, runways.json, status.json, ...)\n"
    "  --port N           the port to listen on (0 or none: a free one)\n"
    "  --tls-cert FILE    the server certificate (PEM), with --tls-key\n"
    "  --tls-key FILE     its private key (PEM)\n"
    "  --tls-dir DIR      make a throw-away CA and server certificate in DIR (ca.pem is the one to trust)\n"
    "  --print-port       print \"port N\" on standard output once listening\n"
    "  --log FILE         append one line per request: seconds, method, path, status\n"
    "  --act FILE         a JSON array of test-control actions applied before the first request\n"
    "  --faults FILE      a JSON array of fault rules in force from the first request on\n"
    "  --quiet-polls      in the log, count repeated GETs of a path (same status) and write the counts every 30 s\n"
    "  --help             this text\n"
    "It ends on SIGTERM or SIGINT. See src/localservice/README.md for the routes and test controls.";

namespace {

bool ParsePort(const std::string& text, int& port) {
  // At most five digits keep the value at 99999 or below, so the int cannot overflow. Leading
  // zeros count as digits: "00080" gives 80, "000080" is refused. `port` is written only on
  // success.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value, whatever it looks like, and moves `i` on so that the
    // loop does not read it as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (arg == "--data") {
      if (!value(options.dataDir)) return false;
    } else if (arg == "--port") {
      std::string text;
      if (!value(text)) return false;
      if (!ParsePort(text, options.port)) {
        error = "--port needs a number from 0 to 65535, not \"" + text + "\"";
        return false;
      }
    } else if (arg == "--tls-cert") {
      if (!value(options.tlsCert)) return false;
    } else if (arg == "--tls-key") {
      if (!value(options.tlsKey)) return false;
    } else if (arg == "--tls-dir") {
      if (!value(options.tlsDir)) return false;
    } else if (arg == "--log") {
      if (!value(options.logFile)) return false;
    } else if (arg == "--act") {
      if (!value(options.actFile)) return false;
    } else if (arg == "--faults") {
      if (!value(options.faultsFile)) return false;
    } else if (arg == "--print-port") {
      options.printPort = true;
    } else if (arg == "--quiet-polls") {
      options.quietPolls = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
      // Returns at once, so --help works without --data and the arguments after it are not read; a
      // bad argument before it has already failed.
      return true;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  // An empty string counts as not given, here and in the TLS checks below.
  if (options.dataDir.empty()) {
    error = "--data DIR is required";
    return false;
  }
  // True when either half is given. The next test refuses a lone half, so past it this means a
  // complete pair.
  const bool certPair = !options.tlsCert.empty() || !options.tlsKey.empty();
  if (certPair && (options.tlsCert.empty() || options.tlsKey.empty())) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  // Equal values mean that both certificate sources were given or neither was. With only --tls-dir
  // it compares false with true and passes.
  if (certPair == !options.tlsDir.empty()) {
    error = "the service always speaks TLS: give either --tls-dir DIR or --tls-cert FILE --tls-key FILE";
    return false;
  }
  return true;
}
