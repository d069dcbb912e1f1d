// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The ways editors and tools save a file, each done with the system calls they make, for
// the tests of watching and live regeneration.
namespace velmora::testkit {

enum class SaveStyle {
    InPlace,       // open with truncation, write, close
    TwoSteps,      // truncate and close, then open again and write the bytes
    RenameOver,    // write a temporary file beside it, rename it over the note
    VimBackup,     // rename the note to a backup, write it anew, delete the backup
    DeleteCreate,  // delete the note, then create it with the bytes
    Touch,         // open for writing and set the times, as touch(1) does; bytes unchanged
    IdenticalBytes // write the same bytes in place
};

// Whether a style writes into the note's existing file (no new directory entry).
bool writesInPlace(SaveStyle style);

// True for the styles that make, rename or remove an entry of the folder, which a write into
// the open file or a touch does not.
bool changesEntries(SaveStyle style);

std::string_view nameOf(SaveStyle style);

// Saves `bytes` to `path` in `style` (Touch and IdenticalBytes ignore `bytes` and keep what
// is there). Throws std::runtime_error naming the file when a step fails.
void save(SaveStyle style, const std::string& path, std::string_view bytes);

std::vector<SaveStyle> allSaveStyles();

} // namespace velmora::testkit
