#include "scope/lead_on_asks.h"

#include "state/lead_on_asks.h"
#include "util/log.h"

// Opening an ask's pick window comes with the pick windows' drawing; until
// then every ask lives out its time and is logged when it expires.
void ProcessLeadOnAsks(ScopeScreen&) {
  if (leadOnAsks.empty()) return;
  LogExpiredLeadOnAsks(TakeExpiredLeadOnAsks(NowSeconds()));
}
