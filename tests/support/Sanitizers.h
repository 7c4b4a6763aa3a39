#ifndef GYRANT_TESTS_SUPPORT_SANITIZERS_H
#define GYRANT_TESTS_SUPPORT_SANITIZERS_H

// GYRANT_TEST_ADDRESS_SANITIZER is defined in a build under the address
// sanitizer, whose shadow memory does not fit under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define GYRANT_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GYRANT_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#endif
