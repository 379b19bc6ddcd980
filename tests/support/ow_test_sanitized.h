// OW_TEST_SANITIZED is defined in address and thread sanitizer builds, which
// catch faults with their own handlers.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OW_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OW_TEST_SANITIZED 1
#endif
#endif
