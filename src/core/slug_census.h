// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The slug of every name a notes folder held when the warm-up listed it, and of every name
// reported changed since. A save made while the warm-up reads every note asks it whether its
// note is the only one of its slug, which then owns its page, instead of listing a hundred
// thousand names again beside the warm-up's own reads. Names and slugs are kept by their
// hashes, as a page's source is.
//
// The warm-up's thread takes the listing, then closes; the updates during the warm-up, one at a
// time, count their names in and ask.
class SlugCensus {
  public:
    // The folder's names as listed, before any note is read. Once.
    void take(const std::vector<std::string>& names);
    // No listing comes after this: an update waiting for one stops waiting.
    void close();

    // Counts `names` in, as names the folder may hold now, once the listing is taken: waits for
    // it until `stop` is requested. False when no listing came: the census then knows nothing.
    bool countIn(const std::vector<std::string>& names, std::stop_token stop);
    // Whether `name` is the only name of its slug counted so far. Only after countIn said true.
    bool isAloneInItsSlug(std::string_view name) const;

  private:
    using Entry = std::pair<std::uint64_t, std::uint64_t>; // slug's hash, name's hash
    // `slug` is room reused from one name to the next.
    static Entry entryOf(std::string_view name, std::string& slug);
    // Adds the entries of `names` to `entries`, kept sorted, each once.
    static void addTo(std::vector<Entry>& entries, const std::vector<std::string>& names);

    std::mutex mutex_;
    std::condition_variable_any taken_;
    bool listed_ = false;
    bool closed_ = false;
    std::vector<Entry> entries_; // sorted, each once
};

} // namespace velmora
