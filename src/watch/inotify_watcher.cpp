// SPDX-License-Identifier: MIT
#include "inotify_watcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "file_io.h"
#include "folder_return.h"
#include "note_names.h"
#include "path_segments.h"

namespace velmora {
namespace {

// Turns the kernel's inotify events for the notes folder, the site folder and its pages folder
// into FolderWatcher's signals. InotifyWatches opens one descriptor and adds the watches;
// InotifyWatcher takes the descriptor over and reads it when its socket notifier fires. Each
// reading gathers the queued events into one EventBatch through addEvent, then emits what the
// batch asks for. A descriptor of -1 means handed over or ended.
constexpr std::uint32_t notesEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                      IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What leaves the site: writers only ever add entries or rename their own temporary files.
constexpr std::uint32_t siteEvents =
    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// The kernel sends IN_IGNORED and IN_UNMOUNT without their being asked for, so they appear in no
// watch mask above.
constexpr std::uint32_t watchedFolderEnds = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// The limits are the user's, shared with every other program that watches files.
[[noreturn]] void throwWatchError(const std::string& folder, int errorNumber) {
    const std::string cause = folder + ": cannot watch the folder: " + std::strerror(errorNumber);
    if (errorNumber == ENOSPC)
        throw NoWatchLeft(cause + " (the system's limit of inotify watches is reached)");
    if (errorNumber == EMFILE)
        throw NoWatchLeft(cause + " (the system's limit of inotify instances is reached)");
    if (errorNumber == ENOMEM)
        throw NoWatchLeft(cause);
    throw std::runtime_error(cause);
}

// lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// What one batch of events asks for.
struct InotifyWatcher::EventBatch {
    QByteArrayList names;
    bool entriesChanged = false;
    bool rescan = false;
    bool siteRemoved = false;
    bool gone = false;
};

InotifyWatches::InotifyWatches(const std::string& folder, const std::string& siteFolder) {
    // Non-blocking because readEvents reads until nothing is left; its last read would otherwise
    // hold the thread.
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        throwWatchError(folder, errno);
    notesWatch_ = inotify_add_watch(descriptor_, folder.c_str(), notesEvents);
    if (notesWatch_ < 0) {
        // close may change errno, so it is kept first. The destructor does not run for a
        // constructor that throws, hence the close here.
        const int errorNumber = errno;
        ::close(descriptor_);
        throwWatchError(folder, errorNumber);
    }
    if (siteFolder.empty())
        return;
    siteFolder_ = siteFolder;
    // A failure here is no error: the notes are still followed, and a negative siteWatch_ makes
    // siteLooksRemoved answer false. IN_MASK_ADD keeps the notes events should both paths name the
    // same folder.
    siteWatch_ = inotify_add_watch(descriptor_, siteFolder.c_str(), siteEvents);
    if (siteWatch_ >= 0)
        pagesWatch_ = inotify_add_watch(descriptor_, (siteFolder + "/pages").c_str(), siteEvents);
}

InotifyWatches::~InotifyWatches() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::unique_ptr<FolderWatcher> InotifyWatches::watcher() {
    return std::make_unique<InotifyWatcher>(*this);
}

std::unique_ptr<EventWatches> openEventWatches(const std::string& folder,
                                               const std::string& siteFolder) {
    return std::make_unique<InotifyWatches>(folder, siteFolder);
}

// The temporary InotifyWatches is destroyed after the delegated constructor has taken its
// descriptor, so its destructor closes nothing.
InotifyWatcher::InotifyWatcher(const std::string& folder, const std::string& siteFolder)
    : InotifyWatcher(*std::make_unique<InotifyWatches>(folder, siteFolder)) {}

InotifyWatcher::InotifyWatcher(InotifyWatches& watches)
    : descriptor_(std::exchange(watches.descriptor_, -1)), notesWatch_(watches.notesWatch_),
      siteWatch_(watches.siteWatch_), pagesWatch_(watches.pagesWatch_),
      siteFolder_(watches.siteFolder_) {
    if (!siteFolder_.empty())
        siteName_ = QByteArray::fromStdString(std::string(fileNameOf(siteFolder_)));
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher() {
    end();
}

void InotifyWatcher::addEvent(EventBatch& batch, const inotify_event& event) const {
    // An overflow event belongs to no watch and carries no name, so it must be handled before the
    // watch is compared below.
    if (event.mask & IN_Q_OVERFLOW) {
        batch.rescan = true;
        batch.siteRemoved = batch.siteRemoved || siteLooksRemoved();
        return;
    }
    // The name is padded with zero bytes to the event's length.
    const char* const text = event.name;
    const QByteArrayView name =
        event.len == 0 ? QByteArrayView() : QByteArrayView(text, qstrlen(text));
    const bool leaves = event.mask & (IN_DELETE | IN_MOVED_FROM);
    if (event.wd != notesWatch_) {
        const bool siteEntryLeft =
            leaves && !isTemporaryFileName(std::string_view(name.data(), name.size()));
        if ((event.mask & watchedFolderEnds) || siteEntryLeft)
            batch.siteRemoved = true;
        return;
    }
    if (event.mask & watchedFolderEnds)
        batch.gone = true;
    // Seen from the notes folder by name, so it also tells of a site that has no watch of its own.
    if (leaves && (event.mask & IN_ISDIR) && !siteName_.isEmpty() && name == siteName_)
        batch.siteRemoved = true;
    if (name.isEmpty() || (event.mask & IN_ISDIR) ||
        !isNoteName(std::string_view(name.data(), name.size())))
        return;
    // A new note brings IN_CREATE and then IN_CLOSE_WRITE, which gives true; IN_CLOSE_WRITE alone
    // leaves it false.
    if (event.mask & ~IN_CLOSE_WRITE)
        batch.entriesChanged = true;
    if (!batch.names.contains(name))
        batch.names.append(name.toByteArray());
}

// After lost events: whether the site as it stands misses what it had.
bool InotifyWatcher::siteLooksRemoved() const {
    // Without a site watch there was no known site to miss.
    if (siteWatch_ < 0)
        return false;
    return !folderStands(siteFolder_) ||
           (pagesWatch_ >= 0 && !folderStands(siteFolder_ + "/pages")) ||
           !exists(siteFolder_ + "/index.html");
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
            addEvent(batch, *event);
            // Records vary in length: a 16-byte header with "a.md" padded to 16 bytes moves on by
            // 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!batch.names.isEmpty())
        emit namesChanged(batch.names, batch.entriesChanged);
    if (batch.rescan)
        emit rescanNeeded();
    if (batch.siteRemoved)
        emit siteRemoved();
    if (batch.gone) {
        // Comes after the other signals, so changes gathered in the same batch are still told; the
        // descriptor is closed before listeners hear of the end.
        end();
        emit folderGone();
    }
}

// Also runs inside the notifier's own signal, so the notifier is only disabled here; it goes
// with the watcher.
void InotifyWatcher::end() {
    if (descriptor_ < 0)
        return;
    // Disabled before the close, so the notifier never waits on a descriptor number the system may
    // give out again.
    notifier_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace velmora
