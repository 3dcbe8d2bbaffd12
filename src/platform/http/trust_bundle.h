// Loading a certificate bundle (the system's, or the extra CA file) into a
// trust store without letting the file crash, hang or hold anything: it is
// opened without blocking, so a FIFO nobody writes is refused instead of
// waited for; only a regular file is read, in pieces into one buffer of the
// size it had when opened (what is appended meanwhile is not read), and
// parsed one certificate at a time, with a look between two pieces and two
// certificates at whether to give up; a directory, a missing or unreadable
// file, one too large or one without a certificate is a problem with a
// reason the controller can act on.
//
// A bundle that could not be used is read again only once its file changed
// (checked with one stat, which never blocks on a FIFO; another path is
// another file): until then every store that needs it fails at once. A
// problem is told once, and again only once another reason took its place
// or the bundle loaded in between (an edit with the same fault is not told
// again). Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct x509_store_st X509_STORE;

// Above this a file is no certificate bundle (a real one is well under 1 MB).
inline constexpr std::int64_t kMaxTrustBundleBytes = 256LL * 1024 * 1024;

// How long a read may run before the controller is told it has not finished.
inline constexpr std::int64_t kSlowTrustBundleReadNs = 3'000'000'000;

enum class BundleLoad {
  kLoaded,      // at least one certificate went into the store
  kUnusable,    // the bundle had a problem, noted (now or before, for this very file)
  kAbandoned,   // `giveUp` said so: nothing is wrong with the file
};

// Adds the certificates and revocation lists of the bundle at `path` to
// `store`, asking `giveUp` before each piece read and each certificate
// parsed. While it reads, the read is listed for TakeTrustBundleNotices.
BundleLoad LoadTrustBundle(X509_STORE* store, const std::string& path, const std::function<bool()>& giveUp);

// The lines the controller is to see, each once: every bundle problem noted
// since the last call, every read that has run kSlowTrustBundleReadNs or
// longer on the platform's clock by `nowNs`, and every bundle that loaded
// after it was told about. For the host's timer: touches no file.
std::vector<std::string> TakeTrustBundleNotices(std::int64_t nowNs);

// Test only: forgets every problem, read and notice.
void ResetTrustBundlesForTest();
