#pragma once

// Whether this build runs under a sanitizer (make check, make check-thread).
// Its allocator holds freed memory back to catch a later use of it, and its
// shadow memory grows with the heap, so a process's resident or peak memory
// says nothing about the program's own needs there.
//
// PELLORA_ADDRESS_SANITIZER is defined under AddressSanitizer alone, for what
// only it has (its leak check, <sanitizer/lsan_interface.h>).
#if defined(__SANITIZE_ADDRESS__)
#define PELLORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLORA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(PELLORA_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
inline constexpr bool s_sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool s_sanitized_build = true;
#else
inline constexpr bool s_sanitized_build = false;
#endif
#else
inline constexpr bool s_sanitized_build = false;
#endif
