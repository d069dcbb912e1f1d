// SPDX-License-Identifier: MIT
#include "root_directory.h"

#include <QStandardPaths>

#include <stdexcept>

namespace velmora {

// Turns Qt's empty answer for an unknown location into an exception, so a returned path is never
// empty, though its folder may not exist yet.
QString getRootDirectory() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        throw std::runtime_error("The system names no documents folder to open the folder "
                                 "picker in.");
    return path;
}

} // namespace velmora
