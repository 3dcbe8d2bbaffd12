// The few definitions of the plug-in's upper parts that the readers' object
// files name without the fuzzed functions using them: the shared runway
// revisions and active airports (state/shared_state.cpp) and the clock read (util/log.cpp).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

std::map<std::string, std::uint64_t> runwayDataRevisions;
std::map<std::string, std::uint64_t> runwayRevisions;
std::vector<std::string> activeAirports;

double NowSeconds() { return 0.0; }
