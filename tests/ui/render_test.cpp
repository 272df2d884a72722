// SPDX-License-Identifier: GPL-3.0-or-later
// Every layout of the program builds and renders; the pictures are kept as test artefacts.

#include "ui/controls.h"
#include "ui/layout_outline.h"
#include "ui/list_control.h"
#include "ui/menu_window.h"
#include "ui/skin.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <QDirIterator>
#include <QImage>
#include <QSet>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

using h::LayoutWindow;

// Collects paths relative to the resource folder, subfolders included, which is the form the
// layout loaders below are given.
QStringList projectLayouts() {
    QStringList files;
    QDirIterator it(projectResources(), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(projectResources()).relativeFilePath(it.next());
        // Compares the whole relative path, so a file of that name in a subfolder would still be
        // listed.
        if (rel != QLatin1String("lan.xml")) files << rel;
    }
    // QDirIterator promises no order; sorting makes runs go through the layouts alike.
    files.sort();
    return files;
}

// A picture with a handful of colours at least: something was drawn, not just the background.
int colourCount(const QString& png) {
    // A file that cannot be read gives a null image of size 0 x 0, so the loops do not run and the
    // count is 0, which fails the caller's check. Sampling every third pixel both ways reads about
    // a ninth of the picture.
    QImage image(png);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

QString artefactName(QString rel, double scale) {
    rel.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Drops ".xml", which the filter in projectLayouts guarantees for its entries.
    rel.chop(4);
    return rel + (scale > 1.0 ? QStringLiteral("@150.png") : QStringLiteral(".png"));
}

class RenderTest : public ProjectResourcesTest {};

// Reads each layout's outline first, because the kind of its root decides how it can be shown: a
// window by itself, a menu through a host window, anything else as rows of a list. All three ways
// write to the same png path, which is checked for colours at the end.
TEST_F(RenderTest, EveryLayoutBuildsAndRendersToPng) {
    const QStringList files = projectLayouts();
    // With no files found the loop below would not run and the test would pass without checking
    // anything.
    ASSERT_FALSE(files.isEmpty());
    ASSERT_TRUE(files.contains("msg.xml"));
    for (const QString& rel : files) {
        SCOPED_TRACE(rel.toStdString());
        const auto outline = loadLayoutOutline(projectResources().toStdString(), rel.toStdString());
        ASSERT_TRUE(outline.ok) << outline.error;
        for (double scale : {1.0, 1.5}) {
            const QString png = h::artifactPath(artefactName(rel, scale));
            if (outline.rootKind == "Window") {
                LayoutWindow w(rel);
                ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 800))
                    << w.lastError().toStdString();
                h::processEvents();
                ASSERT_TRUE(h::saveScreenshot(w, png, scale));
                // Joined into one string so that a failure prints the clipped texts themselves.
                EXPECT_EQ(h::clippedTexts(w).join(", ").toStdString(), "");
                // Every page of every tab switch, the configured mouse's page among them.
                for (const auto& entry : outline.entries) {
                    // The outline knows names and kinds, not live controls, so the tab switch is
                    // looked up in the built window; other entries give null and are skipped.
                    auto* tabs = entry.kind == "TabLayout"
                                     ? w.find<TabLayout>(QString::fromStdString(entry.name))
                                     : nullptr;
                    if (!tabs || scale > 1.0) continue;
                    // There is no page count here: the loop ends when selectItem refuses an index,
                    // so it relies on false for a page past the last.
                    for (int page = 0; tabs->selectItem(page); ++page) {
                        h::processEvents();
                        // Chopping ".png" leaves the stem, so page 0 of a switch "tabs" in a/b.xml
                        // is saved as a_b_tabs_0.png.
                        const QString pagePng = h::artifactPath(artefactName(rel, 1.0).chopped(4) + "_" +
                                                                QString::fromStdString(entry.name) + "_" +
                                                                QString::number(page) + ".png");
                        ASSERT_TRUE(h::saveScreenshot(w, pagePng));
                        EXPECT_EQ(h::clippedTexts(w).join(", ").toStdString(), "") << "page " << page;
                    }
                }
            } else if (outline.rootKind == "Menu") {
                // A menu is opened through a window's manager, so msg.xml serves as host, created
                // without WS_VISIBLE. It is declared before the menu and so is destroyed after it.
                auto host = std::make_unique<LayoutWindow>("msg.xml");
                ASSERT_TRUE(host->create(nullptr, {}, WS_POPUP, 0, 0, 0));
                auto menu = MenuWindow::open(host->manager(), rel, QPoint(0, 0));
                ASSERT_NE(menu, nullptr);
                ASSERT_GT(menu->visibleItemCount(), 0);
                ASSERT_TRUE(h::saveScreenshot(menu->widget(), png, scale));
            } else {
                // A row layout: three rows of it in a list, as the macro editor shows them.
                TempResources rows;
                rows.write("rows.xml",
                           R"(<Window size="320,100"><List name="list" itemheight="30"/></Window>)");
                LayoutWindow w("rows.xml");
                ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
                auto* list = w.find<List>("list");
                // rows.xml lives in the temporary folder and the row layout in the project's, so
                // the path is switched once the window is built and set back before rows goes out
                // of scope.
                ResourceManager::instance().setResourcePath(projectResources());
                for (int i = 0; i < 3; ++i) {
                    Control* row = list->addLayoutItem(rel, 30);
                    ASSERT_NE(row, nullptr);
                    // What the macro editor puts into a step row.
                    if (Control* key = row->findSubControl("key")) {
                        key->setText(i == 1 ? "Left" : "A");
                        key->setBkImage(i == 1 ? "res='skins/mouse.png' dest='2,2,28,28'"
                                               : "res='skins/keyboard_key_action.png' dest='5,6,35,24'");
                    }
                    // Rows 0 and 2 show a key going down, row 1 a key going up, so both pictures
                    // appear in one screenshot.
                    if (Control* action = row->findSubControl("action")) {
                        action->setTextIsKey(true);
                        action->setText(i % 2 ? "key_up_action" : "key_down_action");
                        action->setBkImage(i % 2 ? "res='skins/macro_key_up.png' dest='5,6,21,24'"
                                                 : "res='skins/macro_key_down.png' dest='5,6,21,24'");
                    }
                    if (Control* delay = row->findSubControl("delay"))
                        delay->setText(QString::number(10 * (i + 1)));
                }
                // Selecting the middle row puts a selected row between two plain ones.
                list->selectItem(1);
                h::processEvents();
                ASSERT_TRUE(h::saveScreenshot(w, png, scale));
                ResourceManager::instance().setResourcePath(rows.path());
            }
            EXPECT_GE(colourCount(png), 4) << png.toStdString();
        }
        h::processEvents();
    }
}

// Ten rows share the same three control names, so a lookup must be answered by the row it is asked
// of, not by the window.
TEST_F(RenderTest, ListRowsFromALayoutExposeTheirSubControlsByName) {
    TempResources res;
    res.write("rows.xml", R"(<Window size="320,200"><List name="list" itemheight="30"/></Window>)");
    res.write("row.xml", R"(<HorizontalLayout><Label name="key" width="80"/><Label name="action" width="80"/>
        <Label name="delay"/></HorizontalLayout>)");
    LayoutWindow w("rows.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    auto* list = w.find<List>("list");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 10; ++i) {
        Control* row = list->addLayoutItem("row.xml", 30);
        ASSERT_NE(row, nullptr);
        Control* key = row->findSubControl("key");
        ASSERT_NE(key, nullptr);
        key->setText(QString::number(i));
        key->setBkImage("res='skins/mouse.png' dest='2,2,28,28'");
        ASSERT_NE(row->findSubControl("delay"), nullptr);
    }
    // Row names stay inside their rows.
    EXPECT_EQ(w.findControl("key"), nullptr);
    // First and last row are compared because a lookup that ran past its own row would give both
    // the same text.
    EXPECT_EQ(list->itemAt(0)->findSubControl("key")->text(), "0");
    EXPECT_EQ(list->itemAt(9)->findSubControl("key")->text(), "9");
    EXPECT_EQ(list->itemAt(9)->findSubControl("key")->bkImage(), "res='skins/mouse.png' dest='2,2,28,28'");
    // A layout that cannot be loaded gives null, not an empty row.
    EXPECT_EQ(list->addLayoutItem("missing.xml", 30), nullptr);
    h::processEvents();
    // Ten rows of 30 need 300 pixels and the window has 200, so rows 0 and 9 cannot both be in
    // view and the checks prove real scrolling.
    list->ensureVisible(9);
    EXPECT_TRUE(list->isRowShown(9));
    EXPECT_FALSE(list->isRowShown(0));
    list->ensureVisible(0);
    EXPECT_TRUE(list->isRowShown(0));
    // The list is back at the top here, so row 9 shows only if this call scrolls.
    list->scrollToEnd();
    EXPECT_TRUE(list->isRowShown(9));
}

TEST_F(RenderTest, AComboShowsItsDropDownArrow) {
    TempResources res;
    res.write("combo.xml", R"(<Window size="240,40"><Combo name="combo" width="200" height="28">
        <Item text="Rainbow"/></Combo></Window>)");
    LayoutWindow w("combo.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    auto* combo = w.find<Combo>("combo");
    ASSERT_NE(combo, nullptr);
    h::processEvents();
    const QImage image = combo->widget()->grab().toImage();
    // Its right end holds the arrow's strokes, in the colour of secondary text; the rest of that
    // end is the field's background.
    int arrow = 0;
    // Looks at the last 24 columns over the full height; in a 200 pixel wide picture these are 176
    // to 199.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 24; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiasing blends the strokes with the background, so each channel may be off by
            // up to 39, but all three must be close for a pixel to count.
            if (std::abs(c.red() - skin::secondaryText.red()) < 40 &&
                std::abs(c.green() - skin::secondaryText.green()) < 40 &&
                std::abs(c.blue() - skin::secondaryText.blue()) < 40)
                ++arrow;
        }
    // At least five such pixels are needed, so a few stray matches do not pass for an arrow.
    EXPECT_GT(arrow, 4) << "no drop-down arrow";
}

} // namespace
} // namespace velkaro::ui::test
