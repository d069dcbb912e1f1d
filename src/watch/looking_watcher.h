// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "folder_watcher.h"
#include "paced_looks.h"

namespace velmora {

// Follows a notes folder and its site by looking at them (FolderLook), off the caller's thread,
// where events would miss changes: a network or FUSE mount written from elsewhere, or a system
// that has no watch left to give. It follows once its first look has ended (followingBegan).
class LookingWatcher : public FolderWatcher {
    Q_OBJECT

  public:
    LookingWatcher(const std::string& folder, const std::string& siteFolder, LookingPace pace,
                   QObject* parent = nullptr);
    ~LookingWatcher() override;

    bool isFollowing() const override { return followed_; }
    // After the first look: the pause it chose, plus that look's own time.
    std::chrono::milliseconds lookTurn() const { return turn_; }

    // Looks once more as soon as it can.
    void lookSoon() { looks_->lookSoon(); }

  private:
    struct Found;
    void firstLookEnded(std::chrono::milliseconds turn);
    void take(const Found& found);

    bool followed_ = false;
    bool gone_ = false;
    std::chrono::milliseconds turn_{0};
    std::unique_ptr<PacedLooks> looks_; // last: its thread delivers to the members above
};

} // namespace velmora
