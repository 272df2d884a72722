// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/menu_window.h"

#include "platform/window_messages.h"
#include "ui/control.h"
#include "ui/controls.h"
#include "ui/layout_outline.h"
#include "ui/paint_manager.h"
#include "ui/placement.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"
#include "ui/window_base.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <map>
#include <vector>

namespace velkaro::ui {

namespace {

// Turns a menu layout into rows and shows them in a popup that paints them, follows mouse and
// keyboard, scrolls when too tall, and tells screen readers what is chosen. MenuWindow::prepare
// parses, validates, flattens and places; show puts the popup on screen; activate posts the chosen
// item to the owner's window and closes the whole chain. MenuPopup draws and hit-tests from the
// rows_ of its MenuWindow through a raw pointer, and may outlive it for a while, so detach clears
// that pointer. A submenu is another MenuWindow owned by its parent, and closing the parent
// destroys it.
MenuWindow::Row rowOf(const LayoutNode& n) {
    MenuWindow::Row row{};
    // Any kind other than the two named becomes an item; prepare validates the tree before this
    // runs, so other elements do not get here.
    row.kind = n.kind == "MenuGroup"       ? MenuWindow::Row::Kind::Header
               : n.kind == "MenuSeparator" ? MenuWindow::Row::Kind::Separator
                                           : MenuWindow::Row::Kind::Item;
    row.name = QString::fromStdString(n.value("name"));
    row.text = QString::fromStdString(n.value("text"));
    row.textIsKey = n.flag("textkey");
    row.userData = QString::fromStdString(n.value("userdata"));
    row.icon = QString::fromStdString(n.value("icon"));
    row.visible = n.flag("visible", true);
    row.enabled = n.flag("enabled", true);
    row.checkable = n.flag("checkable");
    row.checked = n.flag("checked");
    // Only an item keeps its children, as the rows of its submenu. A header's items are added
    // after it by flatten; a second copy under the header would be the one findRow reaches first.
    if (row.kind == MenuWindow::Row::Kind::Item)
        for (const auto& c : n.children)
            row.children.push_back(rowOf(c));
    return row;
}

// Group headers are followed by their items in the same column.
void flatten(const LayoutNode& menu, std::vector<MenuWindow::Row>& out) {
    // A group with two items followed by a single item gives four rows: header, item, item, item.
    // Row indices used by the popup count all of them.
    for (const auto& n : menu.children) {
        out.push_back(rowOf(n));
        if (n.kind == "MenuGroup")
            for (const auto& item : n.children)
                out.push_back(rowOf(item));
    }
}

// Depth first, into submenus before the next sibling; with repeated names the first one in that
// order wins. The pointer leads into the vector, so it must not be kept across insertRows.
MenuWindow::Row* findRow(std::vector<MenuWindow::Row>& rows, const QString& name) {
    for (auto& r : rows) {
        if (r.kind == MenuWindow::Row::Kind::Item && r.name == name) return &r;
        if (auto* found = findRow(r.children, name)) return found;
    }
    return nullptr;
}

} // namespace

QString MenuWindow::Row::shownText() const {
    return textIsKey && !text.isEmpty() ? ResourceManager::instance().text(text) : text;
}

// Where the menu is taller than its screen, it scrolls: a strip at the top and one at the bottom
// show an arrow and scroll while the pointer rests on them; the wheel scrolls a row at a time.
constexpr int kScrollStrip = 14;
constexpr int kScrollStepMs = 60;

// The widget side of a menu. It reads the rows live from MenuWindow rather than copying them, and
// after detach it has no rows, paints nothing and ignores keys and clicks.
class MenuPopup : public QWidget {
  public:
    explicit MenuPopup(MenuWindow* menu)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), menu_(menu) {
        setMouseTracking(true);
        // Qt closes a popup by itself on a click outside it; the widget must survive that, so that
        // MenuWindow can show it again or delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        scrollTimer_.setInterval(kScrollStepMs);
        QObject::connect(&scrollTimer_, &QTimer::timeout, this, [this] { scrollBy(scrollDirection_); });
    }
    void detach() { menu_ = nullptr; }
    MenuWindow* menu() const { return menu_; }
    int contentHeight() const {
        int rows = 0;
        for (size_t i = 0; menu_ && i < menu_->rows_.size(); ++i)
            rows += menu_->rows_[i].visible ? 1 : 0;
        return rows * kMenuRowHeight + 2 * kMenuFrame;
    }
    bool scrollable() const { return menu_ && contentHeight() > height(); }
    int viewTop() const { return kMenuFrame + (scrollable() ? kScrollStrip : 0); }
    int viewBottom() const { return height() - kMenuFrame - (scrollable() ? kScrollStrip : 0); }
    int maxScroll() const {
        if (!scrollable()) return 0;
        const int rows = contentHeight() - 2 * kMenuFrame;
        // With rows 20 high, ten rows and a view of 150, 50 pixels do not fit and the limit is
        // rounded up to 60. A view shorter than a row is counted as one row.
        const int view = std::max(kMenuRowHeight, viewBottom() - viewTop());
        // Whole rows, so the last one ends on the strip's edge.
        return ((std::max(0, rows - view) + kMenuRowHeight - 1) / kMenuRowHeight) * kMenuRowHeight;
    }
    int scroll() const { return scroll_; }
    // Calling this with the current value has a use: fitSize and keepInside do so to bring the
    // offset back into range after the size changed.
    void setScroll(int pixels) {
        const int clamped = std::clamp(pixels, 0, maxScroll());
        if (clamped == scroll_) return;
        scroll_ = clamped;
        update();
    }
    void scrollBy(int rows) { setScroll(scroll_ + rows * kMenuRowHeight); }
    // The area of row `index` of the menu's rows, in the popup's coordinates.
    QRect rowRect(size_t index) const {
        // The same walk over visible rows is made in rowAt and paintEvent; a change to the row
        // height in one must be made in all three, or clicks land on the wrong row.
        int top = viewTop() - scroll_;
        for (size_t i = 0; menu_ && i < index && i < menu_->rows_.size(); ++i)
            top += menu_->rows_[i].visible ? kMenuRowHeight : 0;
        return QRect(1, top, width() - 2, kMenuRowHeight);
    }
    bool rowInView(size_t index) const {
        const QRect r = rowRect(index);
        // QRect::bottom is the last pixel inside the rectangle, hence < here and the + 1 in
        // scrollToRow: a row from 80 to 99 fits a view that ends at 100.
        return r.top() >= viewTop() && r.bottom() < viewBottom();
    }
    void scrollToRow(size_t index) {
        const QRect r = rowRect(index);
        if (r.top() < viewTop())
            setScroll(scroll_ - (viewTop() - r.top()));
        else if (r.bottom() >= viewBottom())
            setScroll(scroll_ + (r.bottom() + 1 - viewBottom()));
    }
    int rowAt(int y) const {
        // Strips and frame answer -1. Headers, separators and disabled items do answer with their
        // index, so callers still have to test for an item that can be chosen.
        if (!menu_ || y < viewTop() || y >= viewBottom()) return -1;
        int top = viewTop() - scroll_;
        for (size_t i = 0; i < menu_->rows_.size(); ++i) {
            if (!menu_->rows_[i].visible) continue;
            if (y >= top && y < top + kMenuRowHeight) return static_cast<int>(i);
            top += kMenuRowHeight;
        }
        return -1;
    }

    int hot() const { return hot_; }
    // Highlights a row, as the keyboard moves through the menu; the row is the screen reader's
    // focus.
    void setHot(int row) {
        // An unchanged row is neither scrolled to nor announced again, as when Down wraps back to
        // the menu's only item.
        if (row == hot_) return;
        hot_ = row;
        // In a menu that scrolls, the row the keyboard moved to comes into view.
        if (row >= 0) scrollToRow(static_cast<size_t>(row));
        update();
        announceHot();
    }
    void announceHot();
    // The first enabled item after (or before) `from`, wrapping; -1 when the menu has none.
    // From -1 forward starts at the first row, backward at the last.
    int nextItem(int from, bool forward) const {
        if (!menu_ || menu_->rows_.empty()) return -1;
        const int n = static_cast<int>(menu_->rows_.size());
        const int start = from >= 0 ? from : (forward ? -1 : n);
        for (int step = 1; step <= n; ++step) {
            // Adding n before the last remainder keeps the index from going negative: with five
            // rows, going back from row 0 gives -1, then 4. The last step, n, comes back to the
            // starting row, so a lone item keeps the highlight.
            const int i = (((start + (forward ? step : -step)) % n) + n) % n;
            if (choosable(i)) return i;
        }
        return -1;
    }
    bool choosable(int i) const {
        if (!menu_ || i < 0 || i >= static_cast<int>(menu_->rows_.size())) return false;
        const auto& r = menu_->rows_[static_cast<size_t>(i)];
        return r.kind == MenuWindow::Row::Kind::Item && r.visible && r.enabled;
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!menu_) return;
        MenuWindow* menu = menu_;
        const int key = e->key();
        const int n = static_cast<int>(menu->rows_.size());
        // Accepted up front because the branches below return early; a key that nothing here
        // handles is given back at the end.
        e->accept();
        switch (key) {
        case Qt::Key_Down:
            setHot(nextItem(hot_, true));
            return;
        case Qt::Key_Up:
            setHot(nextItem(hot_, false));
            return;
        case Qt::Key_Home:
            setHot(nextItem(-1, true));
            return;
        case Qt::Key_End:
            setHot(nextItem(-1, false));
            return;
        case Qt::Key_Right:
            if (choosable(hot_) && !menu->rows_[static_cast<size_t>(hot_)].children.empty())
                menu->openSubmenu(menu->rows_[static_cast<size_t>(hot_)].name, true);
            return;
        case Qt::Key_Left:
            // closeSubmenu destroys the MenuWindow this popup belongs to. The popup itself is
            // deleted later, from the event loop, so this handler can still return, but menu must
            // not be used any more.
            if (menu->parentMenu_) menu->parentMenu_->closeSubmenu();
            return;
        case Qt::Key_Escape:
            if (menu->parentMenu_)
                menu->parentMenu_->closeSubmenu();
            else
                menu->close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            if (!choosable(hot_)) return;
            const auto& r = menu->rows_[static_cast<size_t>(hot_)];
            if (!r.children.empty())
                menu->openSubmenu(r.name, true);
            else
                menu->activate(r); // the menu may go while this runs
            return;
        }
        default:
            break;
        }
        // A letter moves to the next item whose text starts with it.
        const QString typed = e->text();
        if (typed.size() == 1 && typed.at(0).isPrint() && !typed.at(0).isSpace()) {
            for (int step = 1; step <= n; ++step) {
                // Starts after the highlighted row and ends with it: with four rows and row 2
                // highlighted the order is 3, 0, 1, 2. Repeating a letter therefore steps through
                // the items that share it.
                const int i = ((hot_ < 0 ? -1 : hot_) + step) % n;
                if (choosable(i) && menu->rows_[static_cast<size_t>(i)].shownText().trimmed().startsWith(
                                        typed, Qt::CaseInsensitive)) {
                    setHot(i);
                    return;
                }
            }
            return;
        }
        e->ignore();
    }
    void paintEvent(QPaintEvent*) override {
        if (!menu_) return;
        QPainter p(this);
        p.fillRect(rect(), skin::panel);
        p.setPen(skin::border);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (scrollable()) paintScrollStrips(p);
        // Set after the strips are drawn, since it shuts them out; a row that is only partly
        // scrolled into view is cut at the strip's edge.
        p.setClipRect(QRect(1, viewTop(), width() - 2, viewBottom() - viewTop()));
        int top = viewTop() - scroll_;
        const QString res = ResourceManager::instance().resourcePath();
        for (size_t i = 0; i < menu_->rows_.size(); ++i) {
            const auto& row = menu_->rows_[i];
            if (!row.visible) continue;
            const QRect r(1, top, width() - 2, kMenuRowHeight);
            top += kMenuRowHeight;
            if (row.kind == MenuWindow::Row::Kind::Separator) {
                p.setPen(skin::border);
                p.drawLine(r.left() + 8, r.center().y(), r.right() - 8, r.center().y());
                continue;
            }
            const bool header = row.kind == MenuWindow::Row::Kind::Header;
            if (!header && static_cast<int>(i) == hot_ && row.enabled) p.fillRect(r, skin::raised);
            QFont f = skin::font(header ? QStringLiteral("caption") : QStringLiteral("body"));
            if (header) f.setBold(true);
            p.setFont(f);
            p.setPen(header || !row.enabled ? skin::secondaryText : skin::text);
            QRect textRect = r.adjusted(header ? 8 : 28, 0, -20, 0);
            if (!row.icon.isEmpty())
                paintImage(p, QRect(r.left() + 6, r.top() + 3, 16, 16), parseImageRef(row.icon.toStdString()),
                           res);
            else if (row.checked)
                p.drawText(QRect(r.left() + 6, r.top(), 16, r.height()), Qt::AlignCenter,
                           QStringLiteral("✓"));
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(row.shownText(), Qt::ElideRight, textRect.width()));
            if (!row.children.empty()) {
                p.setPen(skin::secondaryText);
                p.drawText(r.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("›"));
            }
        }
    }
    void paintScrollStrips(QPainter& p) {
        const QFont f = skin::font(QStringLiteral("caption"));
        p.setFont(f);
        const QRect up(1, kMenuFrame, width() - 2, kScrollStrip);
        const QRect down(1, height() - kMenuFrame - kScrollStrip, width() - 2, kScrollStrip);
        p.setPen(scroll_ > 0 ? skin::text : skin::border);
        p.drawText(up, Qt::AlignCenter, QStringLiteral("▲"));
        p.setPen(scroll_ < maxScroll() ? skin::text : skin::border);
        p.drawText(down, Qt::AlignCenter, QStringLiteral("▼"));
    }
    void wheelEvent(QWheelEvent* e) override {
        // Qt gives 120 for one notch of a usual wheel, so one notch moves one row. Turning away
        // from the user is positive and scrolls up, hence the minus sign.
        const int steps = e->angleDelta().y() / 120;
        if (steps != 0) scrollBy(-steps);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int y = static_cast<int>(e->position().y());
        // Resting on a strip scrolls that way until the end or until the pointer leaves it.
        scrollDirection_ = !scrollable() ? 0 : y < viewTop() ? -1 : y >= viewBottom() ? 1 : 0;
        // A running timer is left alone: starting it again on every move would reset its interval,
        // and a moving pointer would hold off the scroll.
        if (scrollDirection_ == 0)
            scrollTimer_.stop();
        else if (!scrollTimer_.isActive())
            scrollTimer_.start();
        const int row = rowAt(y);
        // Acts only when the pointer gets to another row, so moving within an item does not open
        // its submenu again.
        if (row != hot_) {
            setHot(choosable(row) ? row : -1);
            if (menu_ && choosable(row) && !menu_->rows_[static_cast<size_t>(row)].children.empty())
                menu_->openSubmenu(menu_->rows_[static_cast<size_t>(row)].name);
        }
    }
    void leaveEvent(QEvent*) override {
        scrollTimer_.stop();
        // The pointer leaving for a submenu keeps the row that opened it highlighted.
        if (menu_ && menu_->submenu_) return;
        setHot(-1);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!menu_ || e->button() != Qt::LeftButton) return;
        const int row = rowAt(static_cast<int>(e->position().y()));
        if (row < 0) return;
        const auto& r = menu_->rows_[static_cast<size_t>(row)];
        if (r.kind != MenuWindow::Row::Kind::Item || !r.enabled) return;
        if (!r.children.empty()) {
            menu_->openSubmenu(r.name);
            return;
        }
        // The menu may go while this runs.
        MenuWindow* menu = menu_;
        menu->activate(r);
    }

  private:
    MenuWindow* menu_;
    int hot_ = -1;
    int scroll_ = 0;
    int scrollDirection_ = 0;
    QTimer scrollTimer_;
};

// ---- accessibility ----
// The popup paints its rows itself, so a screen reader (and the automation that drives the program
// through AT-SPI) learns of them here: each item with its text, its name as description when
// VELKARO_AUTOMATION=1, and a press action that does what a click does.

class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // Refers to its row by index, not by pointer, so each query reads the present state of the
    // rows and isValid can tell when the index has run past them.
    MenuItemAccessible(MenuPopup* popup, size_t row) : popup_(popup), row_(row) {}

    bool isValid() const override { return popup_ && popup_->menu() && row_ < popup_->menu()->rows().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return popup_ ? popup_->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(popup_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const MenuWindow::Row& r = row();
        if (t == QAccessible::Name) return r.shownText();
        if (t == QAccessible::Description && Control::automationEnabled()) return r.name;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = popup_->rowRect(row_);
        return QRect(popup_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = popup_->hot() == static_cast<int>(row_);
        s.selectable = true;
        s.selected = s.focused;
        s.disabled = !row().enabled;
        s.hasPopup = !row().children.empty();
        s.checkable = row().checkable;
        s.checked = row().checked;
        s.invisible = !row().visible || !popup_->isVisible();
        s.offscreen = !popup_->rowInView(row_);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid()) return;
        // After the accessibility call has returned: the item may open a dialog of its own.
        const QString item = row().name;
        // Copies for the call that runs later: by then the rows may have changed, so the item is
        // looked up again by name, and clickItem refuses it if it has been disabled meanwhile.
        const bool opensSubmenu = !row().children.empty();
        QPointer<MenuPopup> popup = popup_;
        QMetaObject::invokeMethod(
            popup_,
            [popup, item, opensSubmenu] {
                // The popup may have been deleted, or detached from its menu, before the queued
                // call runs.
                if (!popup || !popup->menu()) return;
                if (opensSubmenu)
                    popup->menu()->openSubmenu(item);
                else
                    popup->menu()->clickItem(item);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    const MenuWindow::Row& row() const { return popup_->menu()->rows()[row_]; }
    QPointer<MenuPopup> popup_;
    size_t row_;
};

// Offers the visible items as children. Child numbers skip headers, separators and hidden rows,
// while items_ is keyed by row index: in header, item, separator, item, child 1 is row 3.
class MenuPopupAccessible final : public QAccessibleWidget {
  public:
    explicit MenuPopupAccessible(MenuPopup* popup) : QAccessibleWidget(popup, QAccessible::PopupMenu) {}
    ~MenuPopupAccessible() override {
        for (const auto& [row, id] : items_)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(itemRows().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<size_t> rows = itemRows();
        if (index < 0 || size_t(index) >= rows.size()) return nullptr;
        const size_t row = rows[size_t(index)];
        auto it = items_.find(row);
        // Made on first request and kept, so the same row gives the same pointer each time;
        // indexOfChild compares pointers and depends on that.
        if (it == items_.end()) {
            auto* item = new MenuItemAccessible(popup(), row);
            it = items_.emplace(row, QAccessible::registerAccessibleInterface(item)).first;
        }
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override { return rowInterface(popup()->hot()); }
    // The interface of one row of the menu, null for a row that is no item.
    QAccessibleInterface* rowInterface(int row) const {
        const std::vector<size_t> rows = itemRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<int>(rows[i]) == row) return child(static_cast<int>(i));
        return nullptr;
    }

  private:
    MenuPopup* popup() const { return static_cast<MenuPopup*>(widget()); }
    // The rows a user can choose: visible items (headers and separators only structure the menu).
    std::vector<size_t> itemRows() const {
        std::vector<size_t> out;
        const MenuWindow* menu = popup()->menu();
        if (!menu) return out;
        for (size_t i = 0; i < menu->rows().size(); ++i)
            if (menu->rows()[i].kind == MenuWindow::Row::Kind::Item && menu->rows()[i].visible)
                out.push_back(i);
        return out;
    }
    mutable std::map<size_t, QAccessible::Id> items_;
};

// Defined down here because it needs the full MenuPopupAccessible. Silent while the popup is
// hidden, so choosing a row before show announces nothing.
void MenuPopup::announceHot() {
    if (!QAccessible::isActive() || !isVisible() || hot_ < 0) return;
    auto* menu = dynamic_cast<MenuPopupAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (!menu) return;
    if (QAccessibleInterface* row = menu->rowInterface(hot_)) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

namespace {
void announcePopup(QWidget* popup, bool opened) {
    if (!QAccessible::isActive() || !popup) return;
    QAccessibleEvent event(popup, opened ? QAccessible::PopupMenuStart : QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&event);
}
} // namespace

QAccessibleInterface* menuAccessibility(const QString&, QObject* object) {
    if (auto* popup = dynamic_cast<MenuPopup*>(object)) return new MenuPopupAccessible(popup);
    return nullptr;
}

MenuWindow::MenuWindow(PaintManager& owner, std::vector<Row> rows, int width, MenuWindow* parentMenu)
    : owner_(&owner), rows_(std::move(rows)), width_(width), parentMenu_(parentMenu) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&menuAccessibility);
        return true;
    }();
    (void)factoryInstalled;
    popup_ = new MenuPopup(this);
    popup_->setObjectName(QStringLiteral("menu"));
}

MenuWindow::~MenuWindow() {
    // The submenu holds a pointer to this menu, so it goes first.
    submenu_.reset();
    if (popup_) {
        // Before hide, which can send events to the popup: from here on they find no menu. The
        // deletion is deferred because the destructor may run from within one of the popup's own
        // handlers, as when a click activates an item of a submenu.
        popup_->detach();
        popup_->hide();
        popup_->deleteLater();
    }
}

std::unique_ptr<MenuWindow> MenuWindow::open(PaintManager& owner, const QString& layoutFile, QPoint topLeft,
                                             QString* error) {
    std::unique_ptr<MenuWindow> menu = prepare(owner, layoutFile, topLeft, error);
    if (menu) menu->show();
    return menu;
}

std::unique_ptr<MenuWindow> MenuWindow::prepare(PaintManager& owner, const QString& layoutFile,
                                                QPoint topLeft, QString* error) {
    const auto parsed = ResourceManager::instance().layout(layoutFile);
    QString problem;
    if (!parsed)
        problem = QString::fromStdString(parsed.error);
    else if (parsed.root->kind != "Menu")
        problem = layoutFile + QStringLiteral(": the root must be <Menu>");
    else if (auto e = validateLayout(*parsed.root); !e.empty())
        problem = QString::fromStdString(e);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return nullptr;
    }
    std::vector<Row> rows;
    flatten(*parsed.root, rows);
    const int width = std::max(80, parsed.root->integer("width", 200));
    std::unique_ptr<MenuWindow> menu(new MenuWindow(owner, std::move(rows), width, nullptr));
    // moveTo also forgets any earlier area, so fitSize gives the full height first; placePopup,
    // called by keepInside, then decides the final geometry for the screen.
    menu->moveTo(topLeft);
    menu->fitSize();
    // On the screen of the point, whoever opens it; a caller with a better anchor keeps it again.
    menu->keepInside(availableArea(topLeft), QRect(topLeft, QSize(1, 1)));
    return menu;
}

void MenuWindow::show() {
    if (!popup_ || popup_->isVisible()) return;
    popup_->show();
    announcePopup(popup_, true);
    // Opened with the keyboard (Space, Return or the Menu key on its button): the first item is
    // chosen, so Return takes it at once and a screen reader says where the user is.
    if (Button::keyboardActivation()) selectFirstItem();
}

// Counts all visible rows, headers and separators too, since each takes a row of height.
int MenuWindow::visibleItemCount() const {
    int n = 0;
    for (const auto& r : rows_)
        n += r.visible ? 1 : 0;
    return n;
}

// wanted_ keeps the requested point, because keepInside may put the popup elsewhere and must start
// from here the next time.
void MenuWindow::moveTo(QPoint topLeft) {
    keepArea_ = keepAnchor_ = QRect();
    wanted_ = topLeft;
    if (popup_) popup_->move(topLeft);
}

// To be called after setItemVisible or insertRows, which repaint but leave the size alone. If an
// area was set by keepInside, the popup is fitted into it again with the same anchor and rule.
void MenuWindow::fitSize() {
    if (!popup_) return;
    popup_->resize(width_, visibleItemCount() * kMenuRowHeight + 2 * kMenuFrame);
    if (!keepArea_.isNull()) keepInside(keepArea_, keepAnchor_, keepRule_);
    popup_->setScroll(popup_->scroll());
}

void MenuWindow::keepInside(const QRect& area, const QRect& anchor, AnchorRule rule) {
    if (!popup_) return;
    keepArea_ = area;
    keepAnchor_ = anchor;
    keepRule_ = rule;
    // From where it was asked to open, not from where an earlier keep put it.
    const QRect full(wanted_, QSize(width_, popup_->contentHeight()));
    // full has the unscrolled height, not the present one, so a popup that was shortened before
    // can grow back when the area is larger.
    popup_->setGeometry(placePopup(full, area, anchor, rule));
    popup_->setScroll(popup_->scroll());
}

int MenuWindow::scrollOffset() const {
    return popup_ ? popup_->scroll() / kMenuRowHeight : 0;
}

void MenuWindow::scrollToRow(size_t index) {
    if (popup_) popup_->scrollToRow(index);
}

QRect MenuWindow::geometry() const {
    return popup_ ? popup_->geometry() : QRect();
}
// Asks the widget instead of a flag, because Qt can hide the popup without going through close.
bool MenuWindow::isOpen() const {
    return popup_ && popup_->isVisible();
}
QWidget* MenuWindow::widget() const {
    return popup_.data();
}

// Hides the popup but keeps it and its rows, so show can open the same menu again. The end is
// announced while the popup is still visible.
void MenuWindow::close() {
    submenu_.reset();
    if (popup_ && popup_->isVisible()) {
        announcePopup(popup_, false);
        popup_->hide();
    }
}

void MenuWindow::selectFirstItem() {
    if (popup_) popup_->setHot(popup_->nextItem(-1, true));
}

int MenuWindow::highlightedRow() const {
    return popup_ ? popup_->hot() : -1;
}

// The highlight in this menu has not changed, so setHot would do nothing; announceHot is called
// directly.
void MenuWindow::closeSubmenu() {
    if (!submenu_) return;
    submenu_->close();
    submenu_.reset();
    // Back on the row that opened it.
    if (popup_) popup_->announceHot();
}

// Called on a submenu, this destroys that submenu before it returns, since top->close releases the
// chain below it.
void MenuWindow::closeAll() {
    MenuWindow* top = this;
    while (top->parentMenu_)
        top = top->parentMenu_;
    top->close();
}

// Also finds items inside submenus, but an open submenu shows its own copy of the rows and picks
// up the change when it is next opened.
bool MenuWindow::setItemVisible(const QString& name, bool visible) {
    Row* row = findRow(rows_, name);
    if (!row) return false;
    row->visible = visible;
    if (popup_) popup_->update();
    return true;
}

bool MenuWindow::setItemChecked(const QString& name, bool checked) {
    Row* row = findRow(rows_, name);
    if (!row || !row->checkable) return false;
    row->checked = checked;
    if (popup_) popup_->update();
    return true;
}

void MenuWindow::insertRows(size_t index, std::vector<Row> rows) {
    index = std::min(index, rows_.size());
    rows_.insert(rows_.begin() + std::ptrdiff_t(index), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    if (popup_) popup_->update();
}

bool MenuWindow::openSubmenu(const QString& name, bool selectFirst) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.kind != Row::Kind::Item || r.name != name || r.children.empty() || !owner_) continue;
        if (!popup_) return false;
        // Scrolled first, because the submenu's position is worked out from where the row is on
        // screen.
        popup_->scrollToRow(i);
        const QRect row = popup_->rowRect(i).translated(geometry().topLeft());
        // Replaces a submenu that is already open. The rows are copied, so the new menu does not
        // depend on rows_ staying in place.
        submenu_.reset(new MenuWindow(*owner_, r.children, width_, this));
        // Two pixels over this menu's right edge and a frame higher, so its first row is level
        // with the item: at left 100 and width 200, x is 298.
        submenu_->moveTo(QPoint(geometry().left() + width_ - 2, row.top() - kMenuFrame));
        submenu_->fitSize();
        // Past the screen's right edge it opens on the left of this menu; its rows start level
        // with the item, or end level with it near the bottom.
        const QRect anchor(geometry().left(), row.top(), width_ - 3, row.height());
        submenu_->keepInside(availableArea(anchor), anchor);
        // Not through show(), which would choose the first item after keyboard use; here
        // selectFirst alone decides.
        submenu_->popup_->show();
        announcePopup(submenu_->popup_, true);
        if (selectFirst) submenu_->selectFirstItem();
        return true;
    }
    return false;
}

// Works for an item in a submenu that is not open, as findRow searches the children. An item that
// opens a submenu is refused.
bool MenuWindow::clickItem(const QString& name) {
    Row* row = findRow(rows_, name);
    if (!row || !row->enabled || !row->children.empty()) return false;
    activate(*row);
    return true;
}

void MenuWindow::activate(const Row& row) {
    // Holds the row's strings itself, as closeAll may destroy the row before the command is read.
    auto* command = new MenuCommand{row.name, row.userData, row.shownText()};
    if (owner_ && owner_->window()) {
        // The message carries the bare pointer, and the function passed with it frees the command;
        // without a window to post to, it is freed right here.
        owner_->window()->postMessage(WM_MENU_COMMAND, reinterpret_cast<uintptr_t>(command), 0,
                                      [command] { delete command; });
    } else {
        delete command;
    }
    // Last, since row and this menu may be gone afterwards.
    closeAll();
}

} // namespace velkaro::ui
