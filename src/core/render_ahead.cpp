// SPDX-License-Identifier: MIT
#include "render_ahead.h"

#include <algorithm>

#include "excerpt.h"
#include "file_io.h"
#include "markdown.h"
#include "site_text.h"

namespace velmora {
namespace {

// Enough waiting results per participant that a slow note (a long one, a cold read) does not
// leave the others idle, few enough that memory stays small.
constexpr std::size_t resultsPerParticipant = 8;

} // namespace

std::uint64_t hashOfBytes(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// The body is rendered straight into its page, which saves copying it there.
RenderedNote renderNote(const std::string& text, std::string_view slug, std::string room) {
    RenderedNote note;
    note.page = std::move(room);
    note.page.clear();
    note.page.reserve(text.size() + text.size() / 4 + 1024);
    appendPageStart(note.page, slug);
    const std::size_t bodyStart = note.page.size();
    appendMarkdown(note.page, text);
    note.excerpt = excerptOf(std::string_view(note.page).substr(bodyStart));
    appendPageEnd(note.page);
    return note;
}

RenderedNote readAndRender(const std::string& file, std::string_view slug) {
    const std::string text = readUtf8File(file);
    RenderedNote note = renderNote(text, slug);
    note.sourceHash = hashOfBytes(text);
    return note;
}

RenderAhead::RenderAhead(std::size_t count, NoteWork work, std::size_t threads, std::size_t window)
    : count_(count), work_(std::move(work)),
      window_(window > 0 ? window : resultsPerParticipant * (threads + 1)), slots_(window_),
      pool_(std::min(threads, count > 0 ? count - 1 : 0)) {
    submitUpTo(window_);
}

void RenderAhead::submitUpTo(std::size_t end) {
    for (; submitted_ < std::min(end, count_); ++submitted_)
        pool_.submit([this, index = submitted_] { runNote(index); });
}

void RenderAhead::runNote(std::size_t index) {
    Result result;
    try {
        result.note = work_(index);
    } catch (...) {
        result.error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        slots_[index % window_] = std::move(result);
    }
    filled_.notify_all();
}

RenderAhead::Result RenderAhead::next() {
    std::optional<Result>& slot = slots_[handed_ % window_];
    std::unique_lock lock(mutex_);
    while (!slot) {
        lock.unlock();
        const bool ran = pool_.runOneHere();
        lock.lock();
        if (!ran)
            filled_.wait(lock, [&] { return slot.has_value(); });
    }
    Result result = std::move(*slot);
    slot.reset();
    lock.unlock();
    ++handed_;
    // Refilled half a window at a time: when writing is the slower side, the workers wait for
    // free slots, and waking one for every note would cost a thread switch per note.
    if (submitted_ - handed_ <= window_ / 2)
        submitUpTo(handed_ + window_);
    return result;
}

void forEachNoteInOrder(std::size_t count, const NoteWork& work, OnFailingNote onFailure,
                        const std::function<void(std::size_t, RenderedNote&)>& write,
                        const std::function<void(std::size_t, std::exception_ptr)>& failed) {
    RenderAhead notes(count, work);
    for (std::size_t i = 0; i < count; ++i) {
        RenderAhead::Result result = notes.next();
        if (result.error && onFailure == OnFailingNote::stop)
            std::rethrow_exception(result.error);
        if (result.error && failed)
            failed(i, result.error);
        else if (!result.error)
            write(i, result.note);
    }
}

} // namespace velmora
