#pragma once

// Whether this build runs under a sanitizer that keeps a shadow of the whole address space
// (AddressSanitizer, ThreadSanitizer): a test of an address-space limit cannot run there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kShadowMemorySanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kShadowMemorySanitizer =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kShadowMemorySanitizer = false;
#endif
