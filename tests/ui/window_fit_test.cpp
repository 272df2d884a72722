// SPDX-License-Identifier: GPL-3.0-or-later
// A window larger than the usable part of its screen takes the screen and scrolls its layout, so
// every control stays within reach; a window that fits has nothing in between.

#include "ui_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

namespace velkaro::ui::test {
namespace {

std::string layoutOfSize(int w, int h) {
    return "<Window size=\"" + std::to_string(w) + "," + std::to_string(h) + "\" minsize=\"" +
           std::to_string(w) + "," + std::to_string(h) +
           "\"><VerticalLayout name=\"root\"><Control name=\"block\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h - 40) +
           "\"/><Button name=\"last\" text=\"Last\" width=\"100\" height=\"40\"/></VerticalLayout></Window>";
}

class WindowFitTest : public WindowTest {};

TEST_F(WindowFitTest, AWindowLargerThanItsScreenTakesTheScreenAndScrolls) {
    const QSize usable = QGuiApplication::primaryScreen()->availableGeometry().size();
    auto& w = open(layoutOfSize(usable.width() + 300, usable.height() + 200));
    QWidget* host = w.nativeWindow();
    EXPECT_LE(host->width(), usable.width());
    EXPECT_LE(host->height(), usable.height());
    auto* area = qobject_cast<QScrollArea*>(w.findControl("root")->widget()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << "the layout does not scroll";
    EXPECT_EQ(area->widget(), w.findControl("root")->widget());
    // The last control, below the screen's edge, is reached by scrolling.
    QWidget* last = w.findControl("last")->widget();
    testing::processEvents();
    area->ensureWidgetVisible(last);
    testing::processEvents();
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "the last control cannot be brought into view";
}

TEST_F(WindowFitTest, AWindowThatFitsHasItsLayoutDirectlyInside) {
    auto& w = open(layoutOfSize(300, 200));
    EXPECT_EQ(w.findControl("root")->widget()->parentWidget(), w.nativeWindow());
    EXPECT_EQ(w.nativeWindow()->size(), QSize(300, 200));
}

} // namespace
} // namespace velkaro::ui::test
