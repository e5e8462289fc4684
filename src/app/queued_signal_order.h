#pragma once
// A queued Qt signal orders what the emitting thread did before it emitted ahead of the
// slot that the receiving thread runs for it. Qt is not built with ThreadSanitizer, which
// cannot see that order through Qt's own locks; these calls tell it, on the same object
// on both sides. Without ThreadSanitizer they do nothing.

#if defined(__SANITIZE_THREAD__)
#define VELLUMTRACE_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLUMTRACE_TSAN_ANNOTATIONS 1
#endif
#endif

#if defined(VELLUMTRACE_TSAN_ANNOTATIONS)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// On the emitting thread, right before the emit (or the queued call).
inline void before_queued_signal([[maybe_unused]] void* order) {
#if defined(VELLUMTRACE_TSAN_ANNOTATIONS)
  __tsan_release(order);
#endif
}

// First thing in the slot that the receiving thread runs for it.
inline void in_queued_slot([[maybe_unused]] void* order) {
#if defined(VELLUMTRACE_TSAN_ANNOTATIONS)
  __tsan_acquire(order);
#endif
}
