// SPDX-License-Identifier: MIT
#include "following_watcher.h"

#include <utility>

namespace velmora {

FollowingWatcher::FollowingWatcher(std::unique_ptr<FolderWatcher> events,
                                   std::unique_ptr<LookingWatcher> looking, Way way)
    : events_(std::move(events)), looking_(std::move(looking)), way_(std::move(way)) {
    if (events_)
        relay(events_.get());
    relay(looking_.get());
    connect(looking_.get(), &FolderWatcher::followingBegan, this, [this] {
        // A second more for the update the change then makes, and for a busier look later.
        way_.within +=
            std::chrono::ceil<std::chrono::seconds>(looking_->lookTurn()) + std::chrono::seconds(1);
        emit followingBegan();
    });
}

FollowingWatcher::~FollowingWatcher() = default;

// Both may tell of one change: the reader of the folder finds it changed once.
void FollowingWatcher::relay(FolderWatcher* source) {
    connect(source, &FolderWatcher::namesChanged, this, [this](const auto& names, bool entries) {
        if (!gone_)
            emit namesChanged(names, entries);
    });
    connect(source, &FolderWatcher::rescanNeeded, this, [this] {
        if (!gone_)
            emit rescanNeeded();
    });
    connect(source, &FolderWatcher::siteRemoved, this, [this] {
        if (!gone_)
            emit siteRemoved();
    });
    connect(source, &FolderWatcher::folderGone, this, &FollowingWatcher::end);
}

// Whichever sees it first; nothing more is reported.
void FollowingWatcher::end() {
    if (gone_)
        return;
    gone_ = true;
    emit folderGone();
}

} // namespace velmora
