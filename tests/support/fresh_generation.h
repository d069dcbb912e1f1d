// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>

namespace velmora::testkit {

// What Generate Site writes, now, for the notes of `notes`: written over copies of them in
// `into` (made anew; its notes folder is `into`/Notes), over a copy of `siteBefore` when one is
// given, and with the notes in `notes`' own listing order. A copied folder lists in an order of
// its own where the file system lists in creation order (tmpfs, which Debian 13 mounts on /tmp),
// and the index and the page of a slug two notes share follow that order. Returns every file of
// the fresh site, by its path relative to the site folder.
std::map<std::string, std::string>
freshGenerationOf(const std::string& notes, const std::string& into,
                  const std::map<std::string, std::string>& siteBefore = {});

} // namespace velmora::testkit
