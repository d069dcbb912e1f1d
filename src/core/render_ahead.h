// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "worker_pool.h"

namespace velmora {

// One note made ready for writing: its page file's text, its excerpt for the index and a hash
// of the bytes it was made from. `unchanged` marks a note whose work found its bytes the same
// as before and so made no page.
struct RenderedNote {
    std::string page;
    std::string excerpt;
    std::uint64_t sourceHash = 0;
    bool unchanged = false;
};

// A hash of a note's bytes: what the live site compares to know a note is unchanged.
std::uint64_t hashOfBytes(std::string_view bytes);

// The page and excerpt of a note's text (valid UTF-8) for `slug`; no hash, which only the live
// site needs. The page is written into `room`, whatever it held, so that the memory of a page
// already written can serve again.
RenderedNote renderNote(const std::string& text, std::string_view slug, std::string room = {});

// Reads a note, checks it is UTF-8 and renders its page for `slug`, with the hash of its bytes.
RenderedNote readAndRender(const std::string& file, std::string_view slug);

// The work for the note at an index of a list.
using NoteWork = std::function<RenderedNote(std::size_t index)>;

// Runs the work of `count` notes on a worker pool, a bounded number ahead of the caller, and
// hands the results out in list order. A note whose work failed comes out with its error, in
// its place. At most `window` results wait at a time, which bounds memory whatever the number
// of notes. `threads` is the pool's size besides the caller, who works while it waits.
class RenderAhead {
  public:
    struct Result {
        RenderedNote note;
        std::exception_ptr error;
    };

    RenderAhead(std::size_t count, NoteWork work, std::size_t threads = usableCpuCount() - 1,
                std::size_t window = 0);
    ~RenderAhead() = default;
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;

    // The next note in list order; call it at most `count` times.
    Result next();

  private:
    void submitUpTo(std::size_t end);
    void runNote(std::size_t index);

    const std::size_t count_;
    const NoteWork work_;
    const std::size_t window_;
    std::size_t handed_ = 0;
    std::size_t submitted_ = 0;
    std::mutex mutex_;
    std::condition_variable filled_;
    std::vector<std::optional<Result>> slots_; // note i waits in slot i % window
    WorkerPool pool_; // last: destroyed first, so no task outlives the slots it fills
};

// What the writer does when a note cannot be read or decoded.
enum class OnFailingNote {
    stop, // throw its error: nothing after it is handed on
    skip, // report it to `failed` and go on with the next note
};

// The steady part of "Generate Site" and of the live regeneration: the work of `count` notes
// runs on the pool while `write` gets each result in list order on the caller's thread.
void forEachNoteInOrder(
    std::size_t count, const NoteWork& work, OnFailingNote onFailure,
    const std::function<void(std::size_t index, RenderedNote& note)>& write,
    const std::function<void(std::size_t index, std::exception_ptr error)>& failed = {});

} // namespace velmora
