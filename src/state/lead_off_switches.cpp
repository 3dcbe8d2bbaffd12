#include "state/lead_off_switches.h"

// The lead-off tick keeps no switched rows yet.
void ForgetLeadOffRowSwitches(const std::string&, const std::vector<std::string>&) {}

// The lead-off tick keeps no row memory yet.
void NoteServedLeadOffRows(const std::vector<LeadOffRow>&, const std::set<std::string>&) {}

// Nothing is remembered yet, so nothing is forgotten.
void ForgetAllLeadOffSwitches() {}
