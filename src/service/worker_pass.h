// One pass of the service worker: every request step in its fixed order.
#pragma once

// Runs one pass; never throws. Called by the service worker only.
void RunServicePass();
