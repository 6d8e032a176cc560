// SPDX-License-Identifier: MIT
#include "ui/appicon.h"

#include <QImageReader>
#include <QString>

// The resources of this static library are kept by the linker only when
// initialised by name, outside any namespace.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace tavren {

QPixmap AppIconPixmap() {
    InitUiResources();
    // Read as the PNG it is. Left to recognise the file, the toolkit would
    // first load every image format plugin it has (svg and jpeg among them,
    // with their libraries), some milliseconds at the start of the program.
    QImageReader reader(QStringLiteral(":/tavren/tavren-32.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon AppIcon() {
    const QPixmap pixmap = AppIconPixmap();
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

}  // namespace tavren
