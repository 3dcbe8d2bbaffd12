#include "localservice/options.h"

#include <cstring>

const char* const kServiceUsage =
    "usage: varnoke-localservice --data DIR [--port N] "
    "[--tls-cert FILE --tls-key FILE | --tls-dir DIR] [--print-port] [--log FILE] [--act FILE]";

namespace {

bool ParsePort(const std::string& text, int& port) {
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
    } else if (arg == "--print-port") {
      options.printPort = true;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (options.dataDir.empty()) {
    error = "--data DIR is required";
    return false;
  }
  const bool certPair = !options.tlsCert.empty() || !options.tlsKey.empty();
  if (certPair && (options.tlsCert.empty() || options.tlsKey.empty())) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  if (certPair == !options.tlsDir.empty()) {
    error = "the service always speaks TLS: give either --tls-dir DIR or --tls-cert FILE --tls-key FILE";
    return false;
  }
  return true;
}
