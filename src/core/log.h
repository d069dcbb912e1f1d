// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string_view>

namespace velmora {

// Receives one console line, without its line feed.
using LogSink = std::function<void(std::string_view line)>;

// Writes one line to the console log: the text, then a line feed, nothing added.
void logLine(std::string_view text);

// Routes every later logLine to `sink` (an empty sink restores standard output) and
// returns the sink that was in place, so a caller can put it back.
LogSink setLogSink(LogSink sink);

// Captures log lines for as long as it lives; restores the previous sink on destruction.
class ScopedLogSink {
  public:
    explicit ScopedLogSink(LogSink sink) : previous_(setLogSink(std::move(sink))) {}
    ~ScopedLogSink() { setLogSink(std::move(previous_)); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

  private:
    LogSink previous_;
};

} // namespace velmora
