#pragma once
// Runs one job per byte range of a session file, each on a thread of its own, and waits for all;
// the first failure of any job is rethrown after all have ended (a cancel stops the others too).

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "sessions/session_csv.h"

// The threads worth starting for reading: one per core, at most four (the disk is the limit then).
inline std::size_t reading_threads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

template <class Job>
void run_per_range(std::size_t count, ReadControl* control, Job&& job) {
    std::exception_ptr failure;
    std::mutex failure_lock;
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        threads.emplace_back([&, index] {
            try {
                job(index);
            } catch (...) {
                const std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
                // The other ranges stop at their next block instead of reading on for nothing.
                if (control) control->cancel = true;
            }
        });
    threads.clear();  // joins
    if (failure) std::rethrow_exception(failure);
}
