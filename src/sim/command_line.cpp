/*
 * Turns the argument list into a SimOptions in one left-to-right pass, then checks that the three
 * required values are there. The first problem found is thrown as an InputError naming the
 * argument, and nothing is printed here.
 */
#include "sim/command_line.h"

#include <cstdlib>

#include "sim/input_error.h"

const char* const kSimUsage =
    "usage: revadirid-sim --plugin FILE --scenario FILE --out DIR [--service-port N] [--ca FILE]\n"
    "  --plugin FILE        the plug-in to load (it is copied into DIR/plugin/ first)\n"
    "  --scenario FILE      the scenario to play (JSON)\n"
    "  --out DIR            where chat.txt, host.jsonl and plugin/ are left\n"
    "  --service-port N     route the plug-in's service connections to 127.0.0.1:N\n"
    "  --ca FILE            trust this CA for those connections\n"
    "  --help               this text\n"
    "The scenario format and the files a run leaves: src/sim/README.md.\n";

SimOptions ParseCommandLine(const std::vector<std::string>& arguments) {
  SimOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      continue;
    }
    // Tested before the value check, so a misspelt last flag is reported as unknown and not as
    // lacking a value.
    if (flag != "--plugin" && flag != "--scenario" && flag != "--out" && flag != "--service-port" &&
        flag != "--ca")
      throw InputError("unknown argument \"" + flag + "\"");
    if (i + 1 >= arguments.size()) throw InputError(flag + " needs a value");
    // The next argument is taken as it stands, even if it looks like a flag. A repeated flag keeps
    // its last value.
    const std::string& value = arguments[++i];
    if (flag == "--plugin") options.pluginFile = value;
    if (flag == "--scenario") options.scenarioFile = value;
    if (flag == "--out") options.outDir = value;
    if (flag == "--ca") options.caFile = value;
    if (flag == "--service-port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "80x" leaves `end` on the x and is
      // refused.
      if (value.empty() || *end != '\0' || port < 1 || port > 65535)
        throw InputError("--service-port: expected a port number 1..65535, found \"" + value + "\"");
      options.servicePort = static_cast<int>(port);
    }
  }
  // Asking for help waives the required flags, but a bad argument before or after it still throws.
  if (options.help) return options;
  if (options.pluginFile.empty()) throw InputError("--plugin FILE is required");
  if (options.scenarioFile.empty()) throw InputError("--scenario FILE is required");
  if (options.outDir.empty()) throw InputError("--out DIR is required");
  return options;
}
