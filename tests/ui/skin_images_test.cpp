// SPDX-License-Identifier: GPL-3.0-or-later
// The skin's pictures: a large picture drawn smaller is kept as drawn with the same pixels, files
// are read without Qt's image plugins, and the program icon picks and scales its files as Qt's
// own pixmap icons do.

#include "support/ui/ui_harness.h"
#include "ui/skin_images.h"
#include "ui_fixture.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velkaro::ui::test {
namespace {

// A picture whose every pixel differs from its neighbours, with alpha running through all values,
// so a wrong sample, a lost premultiplication or a missed row shows.
QImage noisyPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    uint32_t seed = 0x9E3779B9u;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgba(int(seed >> 24), int(seed >> 16) & 0xFF, x & 0xFF, (x + y) & 0xFF));
        }
    return image;
}

QString saved(const QTemporaryDir& dir, const QString& name, const QImage& image) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

// The picture drawn the way a control draws it without the cache: the full pixmap into the rect.
QImage drawnWhole(const QImage& picture, QSize device, QPainter::RenderHints hints) {
    QImage out(device, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(hints);
    p.drawPixmap(QRect(QPoint(0, 0), device), QPixmap::fromImage(picture));
    return out;
}

bool imagePluginMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

class SkinImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::application();
        QPixmapCache::clear();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override { QPixmapCache::clear(); }
    QTemporaryDir dir_;
};

TEST_F(SkinImagesTest, ALargePictureDrawnSmallerKeepsThePixelsOfDrawingItWhole) {
    const QImage picture = noisyPicture({672, 400});
    const QString path = saved(dir_, QStringLiteral("map.png"), picture);
    struct Drawing {
        QSize device;
        QPainter::RenderHints hints;
    };
    for (const Drawing& c : {Drawing{{336, 200}, {}}, Drawing{{504, 300}, {}},
                             Drawing{{504, 300}, QPainter::SmoothPixmapTransform},
                             Drawing{{672, 200}, QPainter::SmoothPixmapTransform | QPainter::Antialiasing}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.device.width() << "x" << c.device.height() << " hints " << int(c.hints));
        const QPixmap drawn = skinPixmapAsDrawn(path, c.device, c.hints);
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.size(), c.device);
        EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawnWhole(picture, c.device, c.hints));
        // The full-size pixels are not what is kept.
        QPixmap whole;
        EXPECT_FALSE(QPixmapCache::find(path, &whole));
    }
}

TEST_F(SkinImagesTest, SmallPicturesAndPicturesNotDrawnSmallerAreLeftToTheWholePixmap) {
    const QString large = saved(dir_, QStringLiteral("large.png"), noisyPicture({672, 400}));
    const QString small = saved(dir_, QStringLiteral("small.png"), noisyPicture({200, 120}));
    EXPECT_TRUE(skinPixmapAsDrawn(large, {672, 400}, {}).isNull());
    EXPECT_TRUE(skinPixmapAsDrawn(large, {1344, 800}, {}).isNull());
    EXPECT_TRUE(skinPixmapAsDrawn(small, {100, 60}, {}).isNull());
    EXPECT_TRUE(skinPixmapAsDrawn(dir_.filePath(QStringLiteral("missing.png")), {100, 60}, {}).isNull());

    // Once whole, a large picture is drawn from the whole one rather than copied as well.
    const QImage expected = noisyPicture({672, 400}).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(skinPixmap(large).toImage(), expected);
    EXPECT_TRUE(skinPixmapAsDrawn(large, {336, 200}, {}).isNull());
}

TEST_F(SkinImagesTest, AFileThatIsNotWhatItsSuffixSaysIsNotShown) {
    const QString path = dir_.filePath(QStringLiteral("broken.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a not a picture at all");
    f.close();
    EXPECT_TRUE(readSkinImage(path).isNull());
    EXPECT_TRUE(skinPixmap(path).isNull());
    EXPECT_TRUE(skinPixmapAsDrawn(path, {10, 10}, {}).isNull());
}

// ctest runs each case in a process of its own; run together, an earlier case may have loaded the
// plugins already, and then this one cannot tell.
TEST_F(SkinImagesTest, PicturesAndTheIconAreReadWithoutLoadingImagePlugins) {
    if (imagePluginMapped()) GTEST_SKIP() << "an earlier test in this process loaded Qt's image plugins";
    // The skin's own files: writing pictures here would load the plugins itself.
    const QString map = projectResources() + QStringLiteral("skins/mouse_map.png");
    const QString icon = projectResources() + QStringLiteral("skins/app_icon_32.png");
    EXPECT_FALSE(skinPixmapAsDrawn(map, {336, 200}, {}).isNull());
    EXPECT_FALSE(skinPixmap(icon).isNull());
    const QIcon program = skinIcon({{QSize(), icon}});
    EXPECT_FALSE(program.pixmap(22, 22).isNull());
    EXPECT_FALSE(imagePluginMapped());
}

TEST_F(SkinImagesTest, TheIconPicksAndScalesItsFilesAsQtsPixmapIconDoes) {
    std::vector<std::pair<QSize, QString>> files;
    QIcon reference;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = saved(dir_, QStringLiteral("app_%1.png").arg(size), noisyPicture({size, size}));
        files.emplace_back(QSize(size, size), path);
        reference.addFile(path, QSize(size, size));
    }
    const QIcon icon = skinIcon(files);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), reference.availableSizes());
    for (int asked : {8, 16, 22, 24, 40, 64, 100, 256, 300}) {
        SCOPED_TRACE(asked);
        const QSize size(asked, asked);
        EXPECT_EQ(icon.actualSize(size), reference.actualSize(size));
        EXPECT_EQ(icon.pixmap(size).toImage(), reference.pixmap(size).toImage());
    }
    // A file without a stated size is measured; a missing one leaves no icon.
    const QIcon measured = skinIcon({{QSize(), files[1].second}});
    EXPECT_EQ(measured.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_TRUE(skinIcon({{QSize(), dir_.filePath(QStringLiteral("none.png"))}}).isNull());
}

} // namespace
} // namespace velkaro::ui::test
