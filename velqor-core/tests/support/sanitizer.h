// Whether the test runs under AddressSanitizer, whichever compiler built it: GCC says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature. The sanitizer's allocator keeps freed
// memory in quarantine and maps its heap its own way, so tests of peak memory or of the heap's
// layout have nothing to measure there.
#pragma once

namespace velqor::testdocx {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace velqor::testdocx
