// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "folder_watcher.h"
#include "looking_watcher.h"

namespace velmora {

// Events where the system gives them, for what they see at once, and looks on a timer for what
// they miss; reported as one watcher. Follows once the first look has ended.
class FollowingWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    // `events` may be null: the system had none to give. `way` says why it looks; its time is
    // completed with the looks' own once the first has ended.
    FollowingWatcher(std::unique_ptr<FolderWatcher> events, std::unique_ptr<LookingWatcher> looking,
                     Way way);
    ~FollowingWatcher() override;

    bool isFollowing() const override { return looking_->isFollowing(); }
    Way way() const override { return way_; }

  private:
    void relay(FolderWatcher* source);
    void end();

    std::unique_ptr<FolderWatcher> events_;
    std::unique_ptr<LookingWatcher> looking_;
    Way way_;
    bool gone_ = false;
};

} // namespace velmora
