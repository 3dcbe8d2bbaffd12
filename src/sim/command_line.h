// revadirid-sim's command line:
//   revadirid-sim --plugin FILE --scenario FILE --out DIR [--service-port N] [--ca FILE]
#pragma once

#include <string>
#include <vector>

struct SimOptions {
  std::string pluginFile;
  std::string scenarioFile;
  std::string outDir;
  int servicePort = 0;  // 0: leave VARNOKE_CONNECT_TO as inherited
  std::string caFile;   // empty: leave VARNOKE_CA_FILE as inherited
  bool help = false;
};

extern const char* const kSimUsage;

// Reads the arguments after the program name. Throws InputError naming the
// argument that is wrong.
SimOptions ParseCommandLine(const std::vector<std::string>& arguments);
