// SPDX-License-Identifier: MIT
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "folder_provider.h"
#include "log.h"
#include "site_lock.h"
#include "temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Lets go of another writer's lock if the provider has not gone within the limit, so a
// provider that waits for that writer fails the test instead of hanging it.
class LockWatchdog {
  public:
    LockWatchdog(std::optional<SiteLock>& lock, std::chrono::seconds limit)
        : thread_([this, &lock, limit] {
              std::unique_lock guard(mutex_);
              if (!gone_.wait_for(guard, limit, [this] { return providerGone_; })) {
                  fired_ = true;
                  lock.reset();
              }
          }) {}

    // Tells the watchdog the provider is gone; false when the limit had passed first and the
    // lock was let go to end the wait.
    bool providerGone() {
        {
            std::lock_guard guard(mutex_);
            providerGone_ = true;
        }
        gone_.notify_all();
        thread_.join();
        return !fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable gone_;
    bool providerGone_ = false;
    bool fired_ = false;
    std::thread thread_;
};

TEST(ProviderExit, LeavingDoesNotWaitForAnotherWriterOfTheSite) {
    QTemporaryDir root;
    const std::string notes = root.path().toStdString() + "/Notes";
    const std::string site = notes + "/Notes site";
    fs::create_directories(site + "/pages");
    testkit::writeBytes(notes + "/a.md", "# A\n");
    ScopedLogSink quiet([](std::string_view) {});

    // This test plays the other writer: another Velmora generating the same site.
    std::optional<SiteLock> otherWriter(std::in_place, site);
    ASSERT_TRUE(otherWriter->held());

    auto provider = std::make_unique<FolderProvider>(0, BrowserOpener{});
    provider->updateFolderData(QString::fromStdString(notes));
    provider->generateSite();
    ASSERT_TRUE(provider->isGenerating());

    LockWatchdog watchdog(otherWriter, std::chrono::seconds(20));
    provider.reset();
    EXPECT_TRUE(watchdog.providerGone()) << "the provider waited for the other writer to finish";
    EXPECT_FALSE(fs::exists(site + "/pages/a.html")) << "a page was written without the lock";
}

} // namespace
} // namespace velmora
