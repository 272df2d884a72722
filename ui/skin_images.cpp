// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin_images.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>

namespace velkaro::ui {

namespace {

// Pictures at least this large are kept only as drawn. Below it a copy per size would cost more
// than the picture itself.
constexpr qsizetype kLargePicturePixels = 256 * 256;

bool decodedByQtItself(const QByteArray& suffix) {
    static constexpr std::array<const char*, 7> kFormats = {"png", "bmp", "ppm", "pgm", "pbm", "xbm", "xpm"};
    return std::any_of(kFormats.begin(), kFormats.end(), [&](const char* f) { return suffix == f; });
}

// ARGB32 with its alpha multiplied in, the form QPixmap keeps. Done here, on this thread:
// QImage::convertToFormat and QPainter both hand a large picture to Qt's global thread pool, whose
// threads and their malloc arenas then outlive the one conversion they were started for.
QImage premultiplied(QImage image) {
    if (image.format() != QImage::Format_ARGB32) return image;
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    out.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            to[x] = qPremultiply(from[x]);
    }
    return out;
}

QString asDrawnKey(const QString& path, const QSize& deviceSize, QPainter::RenderHints hints) {
    return QStringLiteral("%1|%2x%3|%4")
        .arg(path)
        .arg(deviceSize.width())
        .arg(deviceSize.height())
        .arg(int(hints));
}

void readAsItsSuffixSays(QImageReader& reader) {
    const QByteArray suffix = QFileInfo(reader.fileName()).suffix().toLower().toLatin1();
    if (!decodedByQtItself(suffix)) return;
    reader.setFormat(suffix);
    reader.setAutoDetectImageFormat(false);
}

QSize skinImageSize(const QString& path) {
    QImageReader reader(path);
    readAsItsSuffixSays(reader);
    return reader.size();
}

} // namespace

QImage readSkinImage(const QString& path) {
    QImageReader reader(path);
    readAsItsSuffixSays(reader);
    return reader.read();
}

namespace {

bool isLarge(const QSize& size) {
    return qsizetype(size.width()) * size.height() >= kLargePicturePixels;
}

// Keeps a decoded picture whole, under its path.
QPixmap keepWhole(const QString& path, QImage image) {
    if (image.isNull()) return {};
    if (isLarge(image.size())) image = premultiplied(std::move(image));
    QPixmap pm = QPixmap::fromImage(std::move(image));
    if (!pm.isNull()) QPixmapCache::insert(path, pm);
    return pm;
}

} // namespace

QPixmap skinPixmap(const QString& path) {
    QPixmap pm;
    if (QPixmapCache::find(path, &pm)) return pm;
    return keepWhole(path, readSkinImage(path));
}

QPixmap skinPixmapAsDrawn(const QString& path, const QSize& deviceSize, QPainter::RenderHints hints) {
    if (deviceSize.isEmpty()) return {};
    const QString key = asDrawnKey(path, deviceSize, hints);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    // A picture already decoded whole stays whole: the copy would only add to it.
    if (QPixmapCache::find(path, &pm)) return {};
    // The file is read once either way: what is not kept as drawn is kept whole for the caller.
    const QImage whole = readSkinImage(path);
    if (whole.isNull()) return {};
    if (!isLarge(whole.size()) ||
        (deviceSize.width() >= whole.width() && deviceSize.height() >= whole.height())) {
        keepWhole(path, whole);
        return {};
    }
    QImage drawn(deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) return {};
    drawn.fill(Qt::transparent);
    {
        // Drawn as the control would draw the whole picture, with the same hints, so the pixels are
        // the same: the painter multiplies the alpha into each sample as QPixmap would have done
        // into the whole picture first.
        QPainter q(&drawn);
        q.setRenderHints(hints);
        q.drawImage(QRect(QPoint(0, 0), deviceSize), whole, whole.rect());
    }
    pm = QPixmap::fromImage(std::move(drawn));
    if (!pm.isNull()) QPixmapCache::insert(key, pm);
    return pm;
}

namespace {

struct IconFile {
    QSize size;
    QString path;
};

int area(const QSize& s) {
    return s.width() * s.height();
}

// Picks and scales as Qt's own pixmap icons do: the smallest file at least as large as asked, or
// else the largest, shrunk to fit keeping its shape and never enlarged.
class SkinIconEngine final : public QIconEngine {
  public:
    explicit SkinIconEngine(std::vector<IconFile> files) : files_(std::move(files)) {
        std::stable_sort(files_.begin(), files_.end(),
                         [](const IconFile& a, const IconFile& b) { return area(a.size) < area(b.size); });
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap pm = scaledPixmap(rect.size() * dpr, mode, state, dpr);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const IconFile* best = bestFor(size);
        if (!best) return {};
        return fitted(best->size, size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const IconFile* best = bestFor(size);
        if (!best) return {};
        QPixmap pm = QPixmap::fromImage(readSkinImage(best->path));
        if (pm.isNull()) return pm;
        const QSize shown = fitted(pm.size(), size);
        if (pm.size() != shown) pm = pm.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            const QStyleOption option;
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const IconFile& f : files_)
            sizes.push_back(f.size);
        return sizes;
    }

    bool isNull() override { return files_.empty(); }
    QString key() const override { return QStringLiteral("velkaro-skin"); }
    QIconEngine* clone() const override { return new SkinIconEngine(*this); }

  private:
    const IconFile* bestFor(const QSize& size) const {
        if (files_.empty()) return nullptr;
        const int wanted = area(size);
        for (const IconFile& f : files_)
            if (area(f.size) >= wanted) return &f;
        return &files_.back();
    }

    static QSize fitted(QSize actual, const QSize& box) {
        if (actual.width() > box.width() || actual.height() > box.height())
            actual.scale(box, Qt::KeepAspectRatio);
        return actual;
    }

    std::vector<IconFile> files_;
};

} // namespace

QIcon skinIcon(std::vector<std::pair<QSize, QString>> files) {
    std::vector<IconFile> known;
    for (auto& [size, path] : files) {
        QSize real = size;
        if (!real.isValid()) real = skinImageSize(path);
        if (real.isValid() && !real.isEmpty()) known.push_back({real, std::move(path)});
    }
    if (known.empty()) return {};
    return QIcon(new SkinIconEngine(std::move(known)));
}

} // namespace velkaro::ui
