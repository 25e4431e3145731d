// DORVEX_ASAN is defined where AddressSanitizer is built in: its shadow memory
// does not fit under the address-space and data limits some tests set.
#ifndef DORVEX_TESTS_SANITIZER_H
#define DORVEX_TESTS_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__)
#define DORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORVEX_ASAN 1
#endif
#endif

#endif
