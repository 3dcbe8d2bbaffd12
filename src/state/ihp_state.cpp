/*
 * Derives what a record's IHP shows from its INOP and on flags, the requested state and the stored
 * service values.
 */
#include "state/ihp_state.h"

bool IsSpecialRecord(const StopBar& record) { return !record.type.empty() && record.type != "bar"; }

void SetIhpState(StopBar& record, std::int32_t state) {
  record.ihpState = state;
  record.ihpLit = !record.inop && !record.on && (state == 1 || (state == 0 && record.serverIhpLit));
}

void ShowIhpState(StopBar& record, bool pending, std::int32_t pendingState) {
  record.ihpState = pending ? pendingState : record.serverIhpState;
  if (record.inop || record.on) {
    record.ihpLit = false;
  } else if (pending && pendingState != 0) {
    // A pending state of 0 does not come here; it shows the service's own lit flag.
    record.ihpLit = pendingState == 1;
  } else {
    record.ihpLit = record.serverIhpLit;
  }
}
