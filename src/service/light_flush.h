// Sending the queued light work: light-status documents, lead-off switches and
// light commands, in this order.
#pragma once

// Takes the outboxes under stateMutex and posts their content without it.
// Called by the service worker only; the caller holds no lock.
void FlushLightOutbox();
