// SPDX-License-Identifier: MIT
#include "live_warm_up.h"

#include <thread>

#include "errors.h"
#include "folder_data.h"
#include "live_site.h"
#include "note_names.h"
#include "render_ahead.h"
#include "site_text.h"
#include "worker_pool.h"

namespace velmora {
namespace {

bool sameAsOnDisk(const std::string& path, const std::string& page) {
    try {
        return readFile(path) == page;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace

void WarmUpPause::holdFor(std::chrono::steady_clock::duration span) {
    const std::lock_guard lock(mutex_);
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now < free_)
        return;
    end_ = now + span;
    free_ = end_ + span;
}

void WarmUpPause::waitOut(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    stopped_.wait_until(lock, stop, end_, [] { return false; });
}

WarmState warmUpLiveState(const std::string& siteFolder, std::stop_token stop,
                          const WarmUpProgress& progress, const WarmUpListed& listed) {
    const std::string notesFolder = LiveSite::notesFolderOf(siteFolder);
    const std::string pagesFolder = siteFolder + "/pages";
    WarmState state;
    // Taken before any page is compared: a folder put in their place meanwhile is not the one
    // the comparisons speak of, and the update that takes this state over then looks again.
    state.site = identityOf(siteFolder);
    state.pages = identityOf(pagesFolder);
    // An index removed after this is the person's doing, which the update that takes this
    // state over must not undo.
    state.indexSeen = identityOf(siteFolder + "/index.html").has_value();
    std::vector<std::string> names = listMarkdownNames(notesFolder);
    if (listed)
        listed(names);
    state.notes.resize(names.size());
    const auto throwIfStopped = [&] {
        if (stop.stop_requested())
            throw UpdateStopped(siteFolder, "the preview stopped before the notes were all read");
    };
    // The pool's threads, made for this warm-up, give way to the saves; the caller's thread is
    // the caller's to lower.
    const std::thread::id caller = std::this_thread::get_id();
    // Note i's work is the only one to touch state.notes[i] until it is handed over.
    const auto work = [&](std::size_t i) {
        thread_local bool lowered = false;
        if (!lowered && std::this_thread::get_id() != caller) {
            lowerThisThreadsPriority();
            lowered = true;
        }
        throwIfStopped();
        WarmNote& note = state.notes[i];
        note.name = std::move(names[i]);
        note.slug = slugFor(note.name);
        const std::string text = readNoteText(notesFolder + "/" + note.name);
        RenderedNote rendered = renderNote(text, note.slug);
        note.sourceHash = hashOfBytes(text);
        note.entry = indexEntryFor(note.name, rendered.excerpt);
        note.pageMatches = sameAsOnDisk(pagesFolder + "/" + note.slug, rendered.page);
        note.rendered = true;
        return RenderedNote{};
    };
    const auto told = [&](std::size_t i) {
        throwIfStopped();
        if (progress)
            progress(i + 1, state.notes.size());
    };
    forEachNoteInOrder(
        state.notes.size(), work, OnFailingNote::skip,
        [&](std::size_t i, RenderedNote&) { told(i); },
        [&](std::size_t i, const std::exception_ptr&) { told(i); });
    return state;
}

} // namespace velmora
