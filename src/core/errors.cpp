// SPDX-License-Identifier: MIT
#include "errors.h"

#include <system_error>

namespace velmora {

// Takes the cause's text from the generic category, whose codes are POSIX errno values.
FileError fileErrorFromErrno(std::string_view path, int errorNumber) {
    return FileError(path, std::generic_category().message(errorNumber));
}

} // namespace velmora
