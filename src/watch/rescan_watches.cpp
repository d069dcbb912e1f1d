// SPDX-License-Identifier: MIT
#include <memory>
#include <string>

#include "folder_watcher.h"
#include "rescan_watcher.h"

namespace velmora {
namespace {

// Qt's watcher takes its watches as it is made, on the thread it lives on: nothing to take
// before.
class RescanWatches : public EventWatches {
  public:
    RescanWatches(std::string folder, std::string siteFolder)
        : folder_(std::move(folder)), siteFolder_(std::move(siteFolder)) {}

    std::unique_ptr<FolderWatcher> watcher() override {
        return std::make_unique<RescanWatcher>(folder_, siteFolder_);
    }

  private:
    std::string folder_;
    std::string siteFolder_;
};

} // namespace

std::unique_ptr<EventWatches> openEventWatches(const std::string& folder,
                                               const std::string& siteFolder) {
    return std::make_unique<RescanWatches>(folder, siteFolder);
}

} // namespace velmora
