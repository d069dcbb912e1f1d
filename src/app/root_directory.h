// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace velmora {

// The user's documents folder, where the folder picker opens. Throws std::runtime_error
// when the system names none.
QString getRootDirectory();

} // namespace velmora
