#pragma once
// Helper threads that take parts of the work of the thread that owns them.
//
// `Share(parts, part)` runs part(0) ... part(parts - 1), each exactly once, on the calling
// thread and on the helpers, and returns once all have run: the caller takes the parts from
// the first on, the helpers from the last one back, each the next one left when it is free.
// A part therefore writes only what is its own (given by its number, never by the thread
// that runs it); with two parts, the caller runs part 0 and a helper part 1 unless one of
// them is late. `ShareInOrder` is the same, but every thread takes the first part left:
// the parts start in their order, so a part may wait for the end of earlier ones (they are
// all taken, each by a thread that does not wait for it). Where the helpers are late or
// could not be started, the caller runs every part itself, in order: the result is the
// same, only slower.
//
// Between two shares the helpers wait for the next one by spinning for a short while
// before they sleep (longer before the first share): on a virtual machine a processor left
// idle is put to sleep, and waking it again takes milliseconds, longer than the steps this
// is made for. Each helper starts on another processor than its creator's (see
// StartThreadAside), where it does not take turns with the caller.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace zib {

class HelperThread {
public:
    // Starts up to `helpers` helpers, one fewer than the processors the process may use;
    // `start` false, a process that may only run on one processor, or no thread to be had
    // leaves every part to the caller.
    explicit HelperThread(bool start = true, std::size_t helpers = 1);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    bool Started() const { return !threads_.empty(); }
    // How many helpers were started.
    std::size_t Helpers() const { return threads_.size(); }

    // The first exception thrown by a part is thrown again here. With helpers it comes
    // once every other part has run; without them, the caller stops at that part.
    template <class Part>
    void Share(std::size_t parts, Part&& part) {
        Run(MakeJob(parts, part, false));
    }
    template <class Part>
    void ShareInOrder(std::size_t parts, Part&& part) {
        Run(MakeJob(parts, part, true));
    }

private:
    struct Job {
        std::size_t parts = 0;
        void (*call)(void* part, std::size_t number) = nullptr;
        void* part = nullptr;
        bool inOrder = false;  // the helpers too take the first part left
    };
    template <class Part>
    static Job MakeJob(std::size_t parts, Part& part, bool inOrder) {
        return Job{parts, &Call<std::remove_reference_t<Part>>,
                   const_cast<void*>(static_cast<const void*>(&part)), inOrder};
    }
    template <class Part>
    static void Call(void* part, std::size_t number) {
        (*static_cast<Part*>(part))(number);
    }
    void Run(const Job& job);
    // Takes the next part of the current job, the first left or (for a helper, unless the
    // job is in order) the last one left; false once none is left.
    bool Take(Job& job, std::size_t& number, bool helper);
    // Runs parts of the current job until none is left.
    void Work(bool helper);
    void Loop();

    std::mutex mutex_;  // guards job_, next_, end_ and error_
    Job job_;
    std::size_t next_ = 0;  // the first part left
    std::size_t end_ = 0;   // one past the last part left
    std::exception_ptr error_;
    // Bumped for each job and to stop: the helpers wait for it to change.
    std::atomic<std::uint32_t> posted_{0};
    std::atomic<std::uint32_t> done_{0};  // parts of the current job that have run
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace zib
