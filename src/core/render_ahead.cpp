#include "render_ahead.h"

#include "file_io.h"
#include "markdown.h"
#include "site_text.h"
#include "text_rules.h"

namespace velmora {

RenderAhead::RenderAhead(const std::vector<std::string>& files,
                         const std::vector<std::string>& slugs, std::size_t capacity)
    : files_(files), slugs_(slugs), capacity_(capacity),
      worker_([this](const std::stop_token& stop) { renderAll(stop); }) {}

RenderAhead::~RenderAhead() {
    worker_.request_stop();
    changed_.notify_all();
}

RenderedNote RenderAhead::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Slot slot = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(slot.note);
}

void RenderAhead::renderAll(const std::stop_token& stop) {
    for (std::size_t i = 0; i < slugs_.size(); ++i) {
        Slot slot;
        try {
            const std::string body = renderMarkdown(readUtf8File(files_.at(i)));
            slot.note = {pageFor(slugs_[i], body), excerptOf(body)};
        } catch (...) {
            slot.error = std::current_exception();
        }
        const bool failed = static_cast<bool>(slot.error);
        if (!hand(std::move(slot), stop) || failed)
            return;
    }
}

bool RenderAhead::hand(Slot slot, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return ready_.size() < capacity_; }))
        return false;
    ready_.push_back(std::move(slot));
    lock.unlock();
    changed_.notify_all();
    return true;
}

} // namespace velmora
