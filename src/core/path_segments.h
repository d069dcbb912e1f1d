// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// The two halves of a "/"-separated path around its last "/", taken as written: no segment is
// resolved or dropped, so each caller decides what an empty half means for it.
namespace velmora {

// The last segment of `path`: the text after its last "/", or all of it without one.
std::string_view fileNameOf(std::string_view path);

// Everything before the last segment of `path`, its last "/" included; empty without one.
// folderPartOf(path) followed by fileNameOf(path) is `path` again.
std::string_view folderPartOf(std::string_view path);

} // namespace velmora
