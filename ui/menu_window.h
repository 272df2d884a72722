// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popup menus built from a menu layout. A clicked item posts WM_MENU_COMMAND to the owning
// window with a MenuCommand record; the receiver copies what it needs and hands the record back
// with PaintManager::releaseObject.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "ui/placement.h"

#include <memory>
#include <vector>

namespace velkaro::ui {

class PaintManager;
struct LayoutNode;
class MenuPopup;

struct MenuCommand {
    QString name;
    QString userData;
    QString text; // the text shown
};

inline constexpr int kMenuRowHeight = 22;
inline constexpr int kMenuFrame = 2; // above and below the rows

class MenuWindow {
  public:
    struct Row {
        enum class Kind { Item, Header, Separator } kind;
        QString name;
        QString text;
        bool textIsKey = false;
        QString userData;
        QString icon;
        bool visible = true;
        bool enabled = true;
        bool checkable = false;    // one of a set of choices (a screen reader says whether it is checked)
        bool checked = false;      // shown with a check mark
        std::vector<Row> children; // an item with children opens a submenu
        QString shownText() const;
    };

    // Opens the menu layout at screen point topLeft, owned by manager's window; null when the
    // layout cannot be read.
    static std::unique_ptr<MenuWindow> open(PaintManager& owner, const QString& layoutFile, QPoint topLeft,
                                            QString* error = nullptr);
    // The same, not yet on the screen: the caller adds rows or places it, then shows it, so that
    // the menu appears once, where it belongs, instead of jumping there.
    static std::unique_ptr<MenuWindow> prepare(PaintManager& owner, const QString& layoutFile, QPoint topLeft,
                                               QString* error = nullptr);
    void show();
    ~MenuWindow();
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    // Rows shown at the top level: items, group headers and separators that are visible.
    int visibleItemCount() const;
    void moveTo(QPoint topLeft);
    // Height = visible rows × 22 + 4 (less, and scrolling, where kept inside a smaller area).
    void fitSize();
    // Keeps the menu inside `area` (the usable part of its screen): past an edge it goes to the
    // other side of `anchor` (what it opens from, on the screen), then along the edge; taller than
    // the area, it takes the area's height and scrolls. Held until the next moveTo.
    void keepInside(const QRect& area, const QRect& anchor, AnchorRule rule = AnchorRule::MayCover);
    // Rows scrolled out of view at the top (0 unless the menu is taller than its screen).
    int scrollOffset() const;
    // Scrolls so that the row at `index` of rows() is in view.
    void scrollToRow(size_t index);
    QRect geometry() const;
    bool isOpen() const;
    void close();
    QWidget* widget() const;
    const std::vector<Row>& rows() const { return rows_; }
    bool setItemVisible(const QString& name, bool visible);
    bool setItemChecked(const QString& name, bool checked);
    // Rows made by the program (not by the layout), put in before row `index` of the top level; the
    // caller fits the size again.
    void insertRows(size_t index, std::vector<Row> rows);
    // What a click on the named item does (also used by tests): posts WM_MENU_COMMAND and closes the menu.
    // False when no enabled item of that name exists.
    bool clickItem(const QString& name);
    // The submenu opened from the named item, if any is open.
    MenuWindow* submenu() const { return submenu_.get(); }
    // selectFirst (the keyboard opened it): its first item is chosen.
    bool openSubmenu(const QString& name, bool selectFirst = false);
    void closeSubmenu();

    // Keyboard: Up and Down (wrapping), Home and End move through the enabled items, Right opens a
    // submenu, Left and Escape close it (Escape closes the menu itself at the top), Return and
    // Space choose, a letter moves to the next item whose text begins with it.
    void selectFirstItem();
    // The index into rows() of the highlighted row, -1 when none is.
    int highlightedRow() const;

  private:
    MenuWindow(PaintManager& owner, std::vector<Row> rows, int width, MenuWindow* parentMenu);
    void activate(const Row& row);
    void closeAll();
    friend class MenuPopup;
    QPointer<PaintManager> owner_;
    std::vector<Row> rows_;
    int width_;
    MenuWindow* parentMenu_;
    QPointer<MenuPopup> popup_;
    std::unique_ptr<MenuWindow> submenu_;
    QPoint wanted_;
    QRect keepArea_;
    QRect keepAnchor_;
    AnchorRule keepRule_ = AnchorRule::MayCover;
};

} // namespace velkaro::ui
