// ThreadSanitizer and the packaged cpp-httplib.
//
// The library is compiled without instrumentation, so TSan sees none of its
// own memory accesses and none of its inline synchronisation (atomics, and
// the fast path of a function-local static's guard), but it does see the
// memcpy/memcmp/strlen calls the library makes, through its interceptors.
// That mix reports races that are not there. The one seen in practice:
// Server::parse_request_line keeps the accepted methods in a function-local
// `static const std::set<std::string>`. The first connection thread builds it
// under __cxa_guard_acquire/release; every later thread checks the guard byte
// with an uninstrumented load and goes straight to the lookup, whose memcmp
// TSan then flags against the first thread's memcpy into the set's node
// (libcpp-httplib.so.0.11.4: guard at .bss 0x8e530, lookup at 0x375b9).
//
// called_from_lib ignores only the accesses of interceptors called from that
// library; its locks still order everything, and our handlers, the router and
// the request log stay fully checked. In the executable itself: the runtime
// looks the hook up there.
#if defined(__SANITIZE_THREAD__)
#define VARNOKE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOKE_TSAN 1
#endif
#endif

#ifdef VARNOKE_TSAN
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif
