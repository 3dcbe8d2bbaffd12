#include "scope/stop_bars.h"

// The bar shapes by style come with the bar drawing; the screen already keeps
// the copies, palette and caches they read.
void DrawStopBars(ScopeScreen&, HDC, const std::unordered_map<std::string, bool>&,
                  const std::unordered_map<std::string, std::string>&,
                  const std::unordered_set<std::string>&, std::int32_t) {}
