#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

// One note made ready for writing: its page file's text and its excerpt for the index.
struct RenderedNote {
    std::string page;
    std::string excerpt;
};

// Reads and renders notes on a second thread, a few ahead of the caller, so the converter's
// work on one note overlaps the file system's work on the previous ones. Notes come out in
// list order; a note that cannot be read or decoded ends the stream with its error, in its
// place, so every note before it is still handed out first. At most `capacity` rendered
// notes wait at a time, which bounds memory whatever the number of notes.
class RenderAhead {
  public:
    RenderAhead(const std::vector<std::string>& files, const std::vector<std::string>& slugs,
                std::size_t capacity = 32);
    ~RenderAhead();
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;

    // The next note in order; throws the failure of the note whose turn it is.
    RenderedNote next();

  private:
    struct Slot {
        RenderedNote note;
        std::exception_ptr error;
    };

    void renderAll(const std::stop_token& stop);
    bool hand(Slot slot, const std::stop_token& stop);

    const std::vector<std::string>& files_;
    const std::vector<std::string>& slugs_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Slot> ready_;
    std::jthread worker_; // last: starts once everything above is in place
};

} // namespace velmora
