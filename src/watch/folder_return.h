// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "paced_looks.h"

namespace velmora {

// Whether `folder` is a folder holding every one of `entries` (names inside it; a name ending in
// '/' must be a folder). Blocks while the file system answers.
bool folderStands(const std::string& folder, const std::vector<std::string>& entries = {});

// Waits for a folder to stand at its path again: moved back, restored from a backup (a new
// inode), checked out again. It looks at the path rather than at the parent's events, so it
// sees the folder come back whatever its parent went through, on any file system, and off the
// caller's thread: the path may lie on a mount that has stopped answering.
class FolderReturn : public QObject {
    Q_OBJECT

  public:
    // Watches `folder`, which counts as back once folderStands.
    FolderReturn(std::string folder, std::vector<std::string> entries = {},
                 std::chrono::milliseconds pause = std::chrono::milliseconds(500),
                 QObject* parent = nullptr);

  signals:
    // Once; nothing more is looked at after it.
    void returned();

  private:
    std::unique_ptr<PacedLooks> looks_;
};

} // namespace velmora
