#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// Qt hands a task to its pool, and a promised result back to the thread that waits for it, under its own
// futex-based locks, which Debian's Qt is not built to show the thread sanitizer: without these marks every
// value a task is given or gives back would be reported as a race. They state the order Qt's locks really make,
// and nothing more: what one thread did before `handedOver(token)` comes before what another does after
// `takenOver(token)`, once Qt has carried the hand-off between them. Outside a thread-sanitizer build they are
// nothing.
namespace hand_off {

inline void handedOver([[maybe_unused]] void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}

inline void takenOver([[maybe_unused]] void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

} // namespace hand_off
