// Time-outs of the in-process HTTPS client for tests on a busy machine. Under
// ThreadSanitizer on two loaded cores a TLS handshake can take longer than
// the product's budget of a few seconds, and the test would see a lost
// connection and a second attempt that no fault caused. Fixtures pass this to
// SetHttpTimeoutsForTest for what their tests do not measure; tests of the
// time-outs themselves set their own values.
#pragma once

inline constexpr int kBusyMachineHttpTimeoutMs = 30000;
