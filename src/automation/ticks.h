// The runway light automation's ticks, run by the host timer in this order:
// runway selection (when ownership changed), THL, lead-off rows, REL with the
// lead-on evaluation. The ticks run on the host thread without stateMutex;
// the lead-off row bookkeeping below them says its own.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "state/records.h"

class CVrnPlugIn;

// Rebuilds the THL and REL runway lists from this controller's claims and
// clears ownershipChanged.
void SelectThlRelRunways(CVrnPlugIn& plugin);

// The take-off hold light engine's tick.
void RunThlTick(CVrnPlugIn& plugin);

// Switches the lead-off rows of the arrival runways.
void UpdateLeadOffRows();

// The runway entrance light engine's tick, ending with the lead-on evaluation.
void RunRelTick(CVrnPlugIn& plugin);

// Forgets that the lead-off rows `ids` of `airport` were switched, so the next
// lead-off tick switches them again (after a switch that did not reach the
// service). Caller holds stateMutex.
void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids);

// A new airport map was installed: each row not switched by this scope in the
// last 8 s takes its served state from the map (`listed`: key(ICAO, row id)
// of the rows the map's "leadOff" lists). Caller holds stateMutex.
void NoteServedLeadOffRows(const std::vector<LeadOffRow>& rows, const std::set<std::string>& listed);
