// SPDX-License-Identifier: MIT
#include "file_descriptor.h"

#include <unistd.h>

namespace velmora {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace velmora
