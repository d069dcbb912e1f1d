// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// How many CPUs this process may run on: its affinity mask, which `taskset` and container
// limits narrow, unlike std::thread::hardware_concurrency. At least 1.
std::size_t usableCpuCount();

// Puts the calling thread, and only it, behind every other thread of normal priority: work
// that must not delay what a person waits for (reading every note ahead of need) runs on
// what the CPUs have left. For a thread of its own: it cannot be undone without privilege.
void lowerThisThreadsPriority();

// A few threads that run submitted tasks, first in first out. The thread that submits is
// meant to work too (runOneHere) while it waits for results, so a pool for N CPUs has N - 1
// threads and a pool for one CPU has none: everything then runs on the caller's thread, with
// no thread switch at all.
//
// A pool lives for one run of work rather than for the process: a forked child (the fault
// tests fork) gets no threads of its parent, and a pool made before the fork would wait for
// them forever.
class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads);
    // Drops the tasks not yet started and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A task must not throw; it reports its own failure to whoever waits for it.
    void submit(std::function<void()> task);

    // Runs the oldest waiting task on the caller's thread; false when none waits.
    bool runOneHere();

  private:
    void work(const std::stop_token& stop);
    std::function<void()> takeTask();

    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::jthread> threads_; // last: they start once everything above exists
};

} // namespace velmora
