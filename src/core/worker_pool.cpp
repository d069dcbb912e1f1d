// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora {

// Runs queued tasks on a fixed set of threads, with help from the calling thread. submit appends
// under mutex_ and wakes one worker; work and runOneHere both take the front task under that lock
// and run it after letting go.
std::size_t usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

void lowerThisThreadsPriority() {
#ifdef __linux__
    // On Linux a nice value belongs to a thread; elsewhere it would lower the whole process.
    constexpr int lowest = 19;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), lowest);
#endif
}

WorkerPool::WorkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Emptied before the stop request: a stopped wait still returns true while tasks are
        // queued, so the workers would run the leftovers first.
        tasks_.clear();
    }
    for (std::jthread& thread : threads_)
        thread.request_stop();
    queued_.notify_all();
    threads_.clear(); // joins
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    queued_.notify_one();
}

bool WorkerPool::runOneHere() {
    std::function<void()> task = takeTask();
    if (!task)
        return false;
    task();
    return true;
}

std::function<void()> WorkerPool::takeTask() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return {};
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void WorkerPool::work(const std::stop_token& stop) {
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!queued_.wait(lock, stop, [this] { return !tasks_.empty(); }))
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Released before the task runs, so other threads can take tasks meanwhile and the task
        // itself may call submit, which locks the same mutex.
        lock.unlock();
        task();
    }
}

} // namespace velmora
