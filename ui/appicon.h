// SPDX-License-Identifier: MIT
// The program's icon, 32 × 32 pixels, from the resources of this library: the
// frame of each window and the picture of the About dialog.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tavren {

// The icon as a picture; a null pixmap if it cannot be read.
QPixmap AppIconPixmap();

// The icon of a window's frame.
QIcon AppIcon();

}  // namespace tavren
