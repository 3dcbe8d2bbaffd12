#include "scope/lead_on_asks.h"

// The ask list is filled by the lead-on evaluation, which asks nothing yet.
void ProcessLeadOnAsks(ScopeScreen&) {}
