#pragma once

#include <QObject>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// Qt hands a task to its pool under its own futex-based locks, which Debian's Qt is not built to show the
// thread sanitizer: without these marks everything a task is given would be reported as a race. They state
// the order Qt's locks really make, and nothing more: what one thread did before `handedOver(token)` comes
// before what another does after `takenOver(token)`, once Qt has carried the hand-off between them. Outside a
// thread-sanitizer build they are nothing.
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

// The one way an answer comes back from a worker thread (a pool task, a SerialWorker's thread) to the thread
// of an object, the main thread's in practice. Made on `context`'s thread; any thread then posts answers
// through any copy of it, and each runs on `context`'s thread, on a later turn of its event loop, after every
// answer posted before it. The answers that wait are taken in one batch per turn.
//
// An answer is made on its worker and read on `context`'s thread only after both have held this hand-off's
// own lock, which the thread sanitizer follows by itself. The turn is woken by a queued signal without
// arguments, so Qt makes its event: nothing of ours travels inside Qt's queue, where the sanitizer cannot
// look.
//
// Nothing runs once `context` is gone: an answer posted after that is dropped on the thread that posts it,
// and the answers still waiting are dropped on `context`'s thread. The part on `context`'s side (a child
// object of it) goes with `context`, or once the last copy of this hand-off has gone and what was posted
// before has run. A hand-off made for one answer therefore leaves nothing behind, whether the answer came or
// its job was dropped unrun.
class HandOff
{
public:
    explicit HandOff(QObject* context);

    // From any thread: `answer()` runs on `context`'s thread.
    template <typename Answer> void post(Answer answer) const
    {
        postPosted(std::make_unique<Held<Answer>>(std::move(answer)));
    }

    // Runs `work` on this thread, and posts `done` with its result (without one for a work that returns
    // nothing). An exception `work` throws is thrown again on `context`'s thread, where `done` would have
    // run.
    template <typename Work, typename Done> void answerWith(Work& work, Done done) const
    {
        using Result = std::invoke_result_t<Work&>;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                post(std::move(done));
            } else {
                post(Delivery<Done, Result>{std::move(done), work()});
            }
        } catch (...) {
            post(Rethrow{std::current_exception()});
        }
    }

    class Shared;
    class Relay;

    struct Posted
    {
        virtual ~Posted() = default;
        virtual void run() = 0;
    };

private:
    struct Line;

    // Class templates rather than lambdas, so that what they hold may be of a type private to the caller's
    // file (a lambda of this header holding one is a warning).
    template <typename Answer> struct Held final : Posted
    {
        explicit Held(Answer&& held) : answer(std::move(held)) {}
        void run() override { answer(); }
        Answer answer;
    };

    template <typename Done, typename Result> struct Delivery
    {
        Done done;
        Result result;
        void operator()() { done(std::move(result)); }
    };

    struct Rethrow
    {
        std::exception_ptr failure;
        void operator()() const { std::rethrow_exception(failure); }
    };

    void postPosted(std::unique_ptr<Posted> answer) const;

    std::shared_ptr<Line> m_line;
};
