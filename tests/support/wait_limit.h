// SPDX-License-Identifier: MIT
#pragma once

namespace velmora::testkit {

// Milliseconds a test waits for a signal or a condition before it fails: a limit for the
// slowest machine, not an expectation.
inline constexpr int patience = 10000;

} // namespace velmora::testkit
