#pragma once
// Starting a thread where it can run at once.
//
// A new thread tends to be queued on its creator's processor: there it waits for the
// creator to give the processor up, then takes turns with it, though another processor is
// free. StartThreadAside starts it on the other processors the process may use (when there
// are any); once it runs there it may again go anywhere (a running thread stays where it
// is, and is moved only if its processor gets busier than another).

#include <sched.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace zib {

namespace detail {

// What StartThreadAside does around the thread: the processors it may use, then its first
// move. `placed` is set once that move is made; the thread waits for it before it widens
// its processors again, so that the move cannot come after.
struct Aside {
    cpu_set_t all;
    bool known = false;
    Aside();
    void MoveAway(std::thread::native_handle_type thread) const;
    void Widen() const;
};

}  // namespace detail

// Starts `body()` on a new thread (a std::thread, or a std::jthread), first queued on
// another processor than the caller's. Throws std::system_error, as the thread's
// constructor does, when no thread can be started.
template <class Thread = std::thread, class Body>
Thread StartThreadAside(Body body) {
    const detail::Aside aside;
    auto placed = std::make_shared<std::atomic<bool>>(false);
    Thread thread([aside, placed, body = std::move(body)]() mutable {
        while (!placed->load(std::memory_order_acquire)) std::this_thread::yield();
        aside.Widen();
        body();
    });
    aside.MoveAway(thread.native_handle());
    placed->store(true, std::memory_order_release);
    return thread;
}

}  // namespace zib
