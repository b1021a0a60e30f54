#pragma once
// For its lifetime, holds the calling thread (and the threads it starts) to the first
// processor it may use; gives it back all it had at the end.

#include <sched.h>

#include <stdexcept>

namespace zibtest {

class OneProcessor {
public:
    OneProcessor() {
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0)
            throw std::runtime_error("sched_getaffinity failed");
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (::sched_setaffinity(0, sizeof one, &one) != 0)
            throw std::runtime_error("sched_setaffinity failed");
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof before_, &before_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t before_;
};

}  // namespace zibtest
