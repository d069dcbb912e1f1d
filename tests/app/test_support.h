#pragma once

#include <string>
#include <string_view>

#include "foreign_listener.h"

namespace velmora::apptest {

// Holds a listening socket on 127.0.0.1, so that a preview started on its port finds the
// port taken, as when another program uses it.
using PortHolder = testkit::ForeignListener;

// Writes `bytes` to a new or truncated file; throws std::runtime_error naming the file.
void writeFile(const std::string& path, std::string_view bytes);

} // namespace velmora::apptest
