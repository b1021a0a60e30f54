#include "core/util/HelperThread.h"

#include <sched.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace zib {

namespace {

// How long a thread spins for what it waits for before it sleeps: longer than the gaps
// between the steps shared, far shorter than a run.
constexpr std::chrono::microseconds kSpin{2000};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits until `value` is no longer `old`: spinning first, then asleep.
void WaitWhile(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned k = 1;; ++k) {
        if (value.load(std::memory_order_acquire) != old) return;
        Pause();
        if (k % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

// Whether this process may run on two processors at least: on one, a helper would only
// take turns with the caller, and the spinning of either would slow the other.
bool TwoProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return true;  // unknown: as usual
    return CPU_COUNT(&set) >= 2;
}

}  // namespace

HelperThread::HelperThread(bool start) {
    if (!start || !TwoProcessors()) return;
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        // No helper: the caller runs every part.
    }
}

HelperThread::~HelperThread() {
    if (!thread_.joinable()) return;
    stop_.store(true, std::memory_order_relaxed);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
}

void HelperThread::Run(const Job& job) {
    if (job.parts == 0) return;
    if (!thread_.joinable()) {
        for (std::size_t k = 0; k < job.parts; ++k) job.call(job.part, k);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        next_ = 0;
        error_ = nullptr;
        done_.store(0, std::memory_order_relaxed);
    }
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    Work();
    // Every part taken by the helper has run once `done_` says so; a helper that comes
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

bool HelperThread::Take(Job& job, std::size_t& number) {
    std::lock_guard lock(mutex_);
    if (next_ >= job_.parts) return false;
    job = job_;
    number = next_++;
    return true;
}

void HelperThread::Work() {
    Job job;
    std::size_t number = 0;
    while (Take(job, number)) {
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
    for (;;) {
        WaitWhile(posted_, seen);
        seen = posted_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        Work();
    }
}

}  // namespace zib
