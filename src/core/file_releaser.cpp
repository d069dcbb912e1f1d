// SPDX-License-Identifier: MIT
#include "file_releaser.h"

#include <unistd.h>

namespace velmora {
namespace {

// Enough to ride out a burst of replacements, few enough that the held inodes stay a trifle.
constexpr std::size_t maxWaiting = 256;

} // namespace

FileReleaser::FileReleaser(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

FileReleaser::~FileReleaser() {
    for (std::jthread& thread : threads_)
        thread.request_stop();
    threads_.clear();
    for (const int fd : files_)
        ::close(fd);
}

void FileReleaser::release(FileDescriptor file) {
    if (file.get() < 0)
        return;
    std::unique_lock lock(mutex_);
    if (threads_.empty() || files_.size() >= maxWaiting)
        return; // `file` closes here, on the caller's thread
    files_.push_back(file.release());
    lock.unlock();
    queued_.notify_one();
}

void FileReleaser::releaseAll() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return files_.empty() && closing_ == 0; });
}

void FileReleaser::work(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // Stopping still lets go of what waits, on every thread: the destructor alone would close
    // them one wait after the other.
    while (queued_.wait(lock, stop, [&] { return !files_.empty(); })) {
        const int fd = files_.front();
        files_.pop_front();
        ++closing_;
        lock.unlock();
        ::close(fd);
        lock.lock();
        if (--closing_ == 0 && files_.empty())
            released_.notify_all();
    }
}

} // namespace velmora
