#include "platform/http/reply_cap.h"

#include <algorithm>

#include "platform/http/transfer.h"

namespace {

// The client's thread-local data goes into the static TLS that the loader
// keeps for modules loaded later, not into a block allocated for each thread
// on its first use: the host thread makes the last request at unload, and
// LeakSanitizer (clang 14) guesses the bounds of such a block from the bytes
// before it, which now and then are no bounds at all, and crashes at exit
// scanning them.
[[gnu::tls_model("initial-exec")]] thread_local std::size_t scopedReplyCap = 0;  // 0: none

}  // namespace

HttpReplyCapScope::HttpReplyCapScope(std::size_t maxBytes) : previous_(scopedReplyCap) {
  scopedReplyCap = std::min(maxBytes, kMaxReplyBodyBytes);
}

HttpReplyCapScope::~HttpReplyCapScope() { scopedReplyCap = previous_; }

std::size_t ScopedReplyCap() { return scopedReplyCap > 0 ? scopedReplyCap : kMaxReplyBodyBytes; }
