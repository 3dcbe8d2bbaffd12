/*
 * Hands out rising ids and tells, from the shared sets, whether a queued route can still be
 * withdrawn.
 */
#include "ftg/session/send_ids.h"

#include "state/ftg_outbox.h"

std::uint64_t ftgSequence = 0;

std::uint64_t NextFtgSequence() { return ++ftgSequence; }

bool AddFtgSendId(std::uint64_t sendId) {
  // Checked first: once the worker has taken the op, a withdrawal comes too late.
  if (sendId == 0 || ftgSendIds.sent.count(sendId) > 0) return false;
  ftgSendIds.withdrawn.insert(sendId);
  return true;
}

bool HasFtgSendId(std::uint64_t sendId) { return sendId != 0 && ftgSendIds.sent.count(sendId) > 0; }

bool IsFtgSendIdListed(std::uint64_t sendId) { return HasFtgSendId(sendId); }
