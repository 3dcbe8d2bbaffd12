// The standard-routes reply ("/api/ftg/<ICAO>/std") as the worker reads it:
// never a throw, only usable routes kept, the counts consistent and the note
// fit for the log.
#include <string>

#include "fuzz_input.h"
#include "service/standard_routes_reader.h"
#include "util/service_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FtgStandardRouteSet set;
  ReadStandardRoutes(std::string(FuzzText(data, size)), "p1", set);
  for (const FtgStandardRoute& route : set.routes) FuzzCheck(route.id >= 0 && route.nodes.size() >= 2);
  FuzzCheck(set.droppedRoutes <= set.totalRoutes);
  FuzzCheck(set.routes.size() + static_cast<std::size_t>(set.droppedRoutes) <= static_cast<std::size_t>(set.totalRoutes));
  FuzzCheck(set.message.size() <= kServiceTextCap);
  for (const char c : set.message) FuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  // A bad entry costs itself alone: every entry is kept or counted dropped.
  if (set.message != kStandardRoutesDidNotParse) {
    FuzzCheck(set.routes.size() + static_cast<std::size_t>(set.droppedRoutes) == static_cast<std::size_t>(set.totalRoutes));
  }
  FuzzCheck(set.malformedRoutes <= set.droppedRoutes);
  FuzzCheck(set.malformedNote.empty() == (set.malformedRoutes == 0));
  FuzzCheck(set.malformedNote.size() <= kServiceTextCap + 20);
  for (const char c : set.malformedNote) FuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  return 0;
}
