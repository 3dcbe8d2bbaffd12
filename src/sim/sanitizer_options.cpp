// Under the sanitizers a crash in the plug-in is reported by the sanitizer's
// own handler, after ours; it must still end with the sim's "plug-in failed"
// status, not the sanitizer's default 1, which means "an expectation failed".
#include "sim/sanitizers.h"

#ifdef VARNOKE_SIM_ASAN
extern "C" const char* __asan_default_options() { return "exitcode=3"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=3"; }
#endif
