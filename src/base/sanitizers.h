#pragma once

// LUMETTA_THREAD_SANITIZER is defined in builds under ThreadSanitizer (gcc and clang).
#if defined(__SANITIZE_THREAD__)
#define LUMETTA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMETTA_THREAD_SANITIZER 1
#endif
#endif
