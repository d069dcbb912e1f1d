// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log.h"

namespace velmora::testkit {

// Collects every log line written while it lives, from any thread.
class LogCapture {
  public:
    LogCapture()
        : sink_([lines = lines_](std::string_view line) {
              std::lock_guard lock(lines->mutex);
              lines->lines.emplace_back(line);
          }) {}

    std::vector<std::string> lines() const {
        std::lock_guard lock(lines_->mutex);
        return lines_->lines;
    }

  private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
    ScopedLogSink sink_;
};

} // namespace velmora::testkit
