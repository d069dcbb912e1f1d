#pragma once

#include "foreign_listener.h"
#include "temp_folder.h"

namespace velmora::apptest {

// Holds a listening socket on 127.0.0.1, so that a preview started on its port finds the
// port taken, as when another program uses it.
using PortHolder = testkit::ForeignListener;
using testkit::writeBytes;

} // namespace velmora::apptest
