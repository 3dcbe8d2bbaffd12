// Which sanitizer the sim is built with: GCC says so with __SANITIZE_*__,
// clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARNOKE_SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOKE_SIM_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VARNOKE_SIM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOKE_SIM_TSAN 1
#endif
#endif
