// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testkit {
namespace {

// Runs test bodies in forked children, carries their report back through a pipe, and offers
// helpers that prepare such a child. The child writes its report and leaves by _exit. The parent
// reads to the end of the pipe before it reaps the child, so a report larger than the pipe's
// buffer does not block both sides. The helpers for user and mounts change the calling process
// itself, so they belong inside a child's body.
void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

[[noreturn]] void reportAndExit(int fd, const std::function<std::string()>& body) {
    std::string report;
    try {
        report = body();
    } catch (const std::exception& error) {
        report = std::string("error: ") + error.what();
    }
    writeAll(fd, report);
    ::_exit(0); // no test framework teardown in the child
}

} // namespace

RunningChild::RunningChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        ::close(channel[0]);
        // Does not return, so the child does not reach the parent's lines below.
        reportAndExit(channel[1], body);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end by now; with it open, readAll would never see the
    // end of the pipe.
    channel_ = channel[0];
}

RunningChild::~RunningChild() {
    if (pid_ > 0)
        wait();
}

std::string RunningChild::wait() {
    const std::string report = readAll(channel_);
    ::close(channel_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped, so that the destructor does not wait a second time.
    pid_ = -1;
    // The status goes before the report: what a child wrote before a signal killed it is dropped.
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return report;
}

std::string inChild(const std::function<std::string()>& body) {
    return RunningChild(body).wait();
}

void dropRootPrivileges() {
    if (::geteuid() != 0)
        return;
    // The groups and the gid change first, because after setuid the process no longer has the
    // right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 ||
        ::setuid(unprivilegedId) != 0)
        throw std::runtime_error(std::string("cannot become an unprivileged user: ") +
                                 std::strerror(errno));
}

void handOverForUnprivilegedChild(const std::string& folder) {
    if (::geteuid() != 0)
        return;
    const auto give = [](const std::filesystem::path& path) {
        // lchown changes a symbolic link itself and leaves its target alone.
        if (::lchown(path.c_str(), unprivilegedId, unprivilegedId) != 0)
            throw std::runtime_error(path.string() + ": " + std::strerror(errno));
    };
    give(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        give(entry.path());
}

std::string mountPrivateTmpfs(const std::string& folder, std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own (unshare: ") + std::strerror(errno) + ")";
    // Mounts made from here on must not reach the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("velmora-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

void fillLeaving(const std::string& folder, off_t room) {
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler");
    const std::string block(4096, 'f');
    off_t size = 0;
    // Short writes are counted by what they put, so `size` is the file's true length when a write
    // fails. With 1048576 bytes written and a room of 1000, the file is cut to 1047576.
    for (ssize_t put; (put = ::write(fd, block.data(), block.size())) > 0;)
        size += put;
    const int failed = ::ftruncate(fd, size - room);
    ::close(fd);
    if (failed != 0)
        throw std::runtime_error("cannot free room in the filler");
}

} // namespace velmora::testkit
