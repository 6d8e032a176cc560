// SPDX-License-Identifier: MIT
#include "app/appservices.h"

#include <QFile>

#include "platform/installpaths.h"

namespace tavren {

// Passes the registry its path as bytes in the file-name encoding.
AppServices::AppServices() : registry(QFile::encodeName(RegistryFilePath()).toStdString()) {}

}  // namespace tavren
