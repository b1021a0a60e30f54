#include "core/util/HelperThread.h"

#include <sched.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "core/util/Threads.h"

namespace zib {

namespace {

// How long a thread spins for what it waits for before it sleeps: longer than the gaps
// between the steps shared, far shorter than a run.
constexpr std::chrono::microseconds kSpin{2000};
// The same for the helper's first share, which may come a few milliseconds after the
// helper was started (the command line starts it before it opens the catalogue): asleep
// by then, it would take a millisecond or more to wake.
constexpr std::chrono::microseconds kFirstSpin{10000};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits until `value` is no longer `old`: spinning for `spin` first, then asleep.
void WaitWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old,
               std::chrono::microseconds spin = kSpin) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (unsigned k = 1;; ++k) {
        if (value.load(std::memory_order_acquire) != old) return;
        Pause();
        if (k % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

// The processors this thread may run on; false when they cannot be known.
bool Processors(cpu_set_t& set) {
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

HelperThread::HelperThread(bool start, std::size_t helpers) {
    if (!start) return;
    // On one processor a helper would only take turns with the caller, and the spinning
    // of either would slow the other; more helpers than the other processors, the same.
    cpu_set_t all;
    if (Processors(all)) {
        const std::size_t processors = static_cast<std::size_t>(CPU_COUNT(&all));
        if (processors < 2) return;
        if (helpers > processors - 1) helpers = processors - 1;
    }
    // Started aside: on the caller's processor a helper would wait for the caller to give
    // the processor up, then spin in its turn while the caller waits.
    threads_.reserve(helpers);
    try {
        while (threads_.size() < helpers) threads_.push_back(StartThreadAside([this] { Loop(); }));
    } catch (const std::system_error&) {
        // Fewer helpers (or none: the caller runs every part).
    }
}

HelperThread::~HelperThread() {
    if (threads_.empty()) return;
    stop_.store(true, std::memory_order_relaxed);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void HelperThread::Run(const Job& job) {
    if (job.parts == 0) return;
    if (threads_.empty()) {
        for (std::size_t k = 0; k < job.parts; ++k) job.call(job.part, k);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        next_ = 0;
        end_ = job.parts;
        error_ = nullptr;
        done_.store(0, std::memory_order_relaxed);
    }
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_all();
    Work(false);
    // Every part taken by a helper has run once `done_` says so; a helper that comes
    // later finds no part left to take (under the mutex), so the job can go.
    for (std::uint32_t done; (done = done_.load(std::memory_order_acquire)) < job.parts;)
        WaitWhile(done_, done);
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        error = std::exchange(error_, nullptr);
        job_ = Job{};
    }
    if (error) std::rethrow_exception(error);
}

bool HelperThread::Take(Job& job, std::size_t& number, bool helper) {
    std::lock_guard lock(mutex_);
    if (next_ >= end_) return false;
    job = job_;
    number = helper && !job.inOrder ? --end_ : next_++;
    return true;
}

void HelperThread::Work(bool helper) {
    Job job;
    std::size_t number = 0;
    while (Take(job, number, helper)) {
        try {
            job.call(job.part, number);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
        }
        done_.fetch_add(1, std::memory_order_release);
        done_.notify_one();
    }
}

void HelperThread::Loop() {
    std::uint32_t seen = 0;
    for (bool first = true;; first = false) {
        WaitWhile(posted_, seen, first ? kFirstSpin : kSpin);
        seen = posted_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        Work(true);
    }
}

}  // namespace zib
