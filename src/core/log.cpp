// SPDX-License-Identifier: MIT
#include "log.h"

#include <cstdio>
#include <mutex>

namespace velmora {
namespace {

// Sends each line to the current sink, or to standard output while that is empty, under one mutex
// shared with the sink's replacement.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void writeToStandardOutput(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void logLine(std::string_view text) {
    // A sink must not call logLine or setLogSink: this non-recursive mutex stays held while it
    // runs.
    std::lock_guard lock(sinkMutex());
    if (const LogSink& sink = currentSink())
        sink(text);
    else
        writeToStandardOutput(text);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace velmora
