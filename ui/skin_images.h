// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skin's pictures: decoded when first painted, kept in QPixmapCache and shared by every control
// that draws them.

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace velkaro::ui {

// Decodes a picture file. A file whose suffix names a format Qt decodes itself is read as that
// format only, so Qt does not load every image plugin to ask which one knows the file.
QImage readSkinImage(const QString& path);

// The whole picture, decoded once.
QPixmap skinPixmap(const QString& path);

// The whole picture as it looks drawn into `deviceSize` pixels. A large picture drawn smaller than
// it is (a 2x picture on a 1x screen) is kept only at the size it is drawn, so its full-size pixels
// are not held. Null when the picture is small or not drawn smaller: it is then kept whole from the
// same reading of the file, and the caller draws skinPixmap().
QPixmap skinPixmapAsDrawn(const QString& path, const QSize& deviceSize, QPainter::RenderHints hints);

// An icon over picture files of known sizes that decodes a file only when a size is asked for, and
// keeps nothing: the window and the tray take their pictures once.
QIcon skinIcon(std::vector<std::pair<QSize, QString>> files);

} // namespace velkaro::ui
