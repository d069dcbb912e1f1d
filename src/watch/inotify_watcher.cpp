// SPDX-License-Identifier: MIT
#include "inotify_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

constexpr std::uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                        IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::runtime_error watchError(const QString& folder, int errorNumber) {
    std::string cause = std::strerror(errorNumber);
    if (errorNumber == ENOSPC)
        cause += " (the system's limit of inotify watches is reached)";
    else if (errorNumber == EMFILE)
        cause += " (the system's limit of inotify instances is reached)";
    return std::runtime_error(folder.toStdString() + ": cannot watch the folder: " + cause);
}

// What one batch of events asks for.
struct EventBatch {
    QStringList names;
    bool entriesChanged = false;
    bool rescan = false;
    bool gone = false;

    void add(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW)
            rescan = true;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
            gone = true;
        if (event.len == 0 || (event.mask & IN_ISDIR))
            return;
        const QString name = QString::fromLocal8Bit(event.name);
        if (!FolderWatcher::isNoteName(name))
            return;
        if (event.mask & ~IN_CLOSE_WRITE)
            entriesChanged = true;
        if (!names.contains(name))
            names.append(name);
    }
};

} // namespace

InotifyWatcher::InotifyWatcher(const QString& folder) {
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        throw watchError(folder, errno);
    if (inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), watchedEvents) < 0) {
        const int errorNumber = errno;
        ::close(descriptor_);
        throw watchError(folder, errorNumber);
    }
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher() {
    end();
}

// Reads every event queued so far, so one save's several events make one report.
void InotifyWatcher::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    EventBatch batch;
    while (descriptor_ >= 0) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            batch.add(*event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!batch.names.isEmpty())
        emit namesChanged(batch.names, batch.entriesChanged);
    if (batch.rescan)
        emit rescanNeeded();
    if (batch.gone) {
        end();
        emit folderGone();
    }
}

// Also runs inside the notifier's own signal, so the notifier is only disabled here; it goes
// with the watcher.
void InotifyWatcher::end() {
    if (descriptor_ < 0)
        return;
    notifier_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace velmora
