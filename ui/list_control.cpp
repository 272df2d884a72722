// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/list_control.h"

#include "ui/controls.h"
#include "ui/layout_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velkaro::ui {

// Shows rows in a vertical layout inside a scroll area and keeps one of them chosen. The addItem
// path is shared by text rows, layout rows and rows made by the caller; it puts this list's event
// filter on the row's widget, which is how a click reaches selectItem. rows_ holds the order and
// current_ an index into it, or -1, so removeAt has to correct current_ when a row leaves.
// Scrolling goes through settleLayout first, because positions are stale until the layouts have
// run.
List::List() : Control(QStringLiteral("List"), new QScrollArea) {
    area_ = static_cast<QScrollArea*>(widget());
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The stretch stays the last entry and takes up the spare height, so a few rows sit at the top
    // instead of spreading out.
    layout_->addStretch(1);
    area_->setWidget(content_);
    skin::plainScrollArea(area_);
}

Control* List::addItem(Control* row, int height) {
    if (!row || !row->widget()) return nullptr;
    // Zero and negative heights both mean the list's own item height; it is fixed here, so a later
    // setItemHeight leaves this row as it is.
    const int h = height > 0 ? height : itemHeight_;
    row->setManager(manager());
    // Every row has its "key", "action" and "delay": they are found through the row only.
    row->setNameScope(true);
    row->setFixedHeight(h);
    QWidget* w = row->widget();
    w->setParent(content_);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    w->installEventFilter(this);
    linkChild(row);
    rows_.push_back(row);
    // Before the stretch: with two rows and the stretch the count is 3, and the new row goes in at
    // 2.
    layout_->insertWidget(layout_->count() - 1, w);
    // Qt hides a widget when it gets a new parent, so the row's own visibility is applied again.
    w->setVisible(row->isVisible());
    return row;
}

Control* List::addTextItem(const QString& text, int height, bool isKey) {
    auto* row = new Label;
    row->setText(text);
    row->setTextIsKey(isKey);
    row->look().elide = true;
    row->look().textPadding = QMargins(10, 0, 6, 0);
    return addItem(row, height);
}

Control* List::addLayoutItem(const QString& layoutFile, int height) {
    auto parsed = ResourceManager::instance().layout(layoutFile);
    if (!parsed) return nullptr;
    LayoutBuilder builder(manager(), nullptr);
    Control* row = builder.buildControl(*parsed.root);
    if (!row) return nullptr;
    return addItem(row, height);
}

bool List::removeAt(int index) {
    if (index < 0 || index >= count()) return false;
    Control* row = rows_[static_cast<size_t>(index)];
    rows_.erase(rows_.begin() + index);
    unlinkChild(row);
    if (QWidget* w = row->widget()) {
        layout_->removeWidget(w);
        w->removeEventFilter(this);
        w->hide();
        // The handler of this row's own notification may be what removes it.
        w->deleteLater();
    }
    row->setName(QString());
    // With row 3 chosen, removing row 1 makes it row 2, removing row 3 leaves nothing chosen, and
    // removing row 5 changes nothing. No itemselect is sent in these cases.
    if (current_ == index)
        current_ = -1;
    else if (current_ > index)
        --current_;
    updateRowStates();
    return true;
}

void List::removeAll() {
    while (!rows_.empty())
        removeAt(count() - 1);
    current_ = -1;
}

Control* List::itemAt(int index) const {
    return index >= 0 && index < count() ? rows_[static_cast<size_t>(index)] : nullptr;
}

int List::indexOf(const Control* row) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row) return static_cast<int>(i);
    return -1;
}

bool List::setItemText(int index, const QString& text) {
    Control* row = itemAt(index);
    if (!row) return false;
    row->setText(text);
    return true;
}

bool List::selectItem(int index, bool notifyChange) {
    if (index < -1 || index >= count()) return false;
    const int previous = current_;
    current_ = index;
    updateRowStates();
    if (index >= 0) ensureVisible(index);
    // Clearing the selection sends -1 converted to uintptr_t, which is the largest value of that
    // type; choosing the current row again notifies too.
    if (notifyChange) notify(QStringLiteral("itemselect"), static_cast<uintptr_t>(index), previous);
    return true;
}

void List::updateRowStates() {
    for (int i = 0; i < count(); ++i)
        rows_[static_cast<size_t>(i)]->setRowState(i == current_, false);
    // The chosen row is what a screen reader says while the list has the keyboard.
    if (QAccessible::isActive() && current_ >= 0 && area_->hasFocus()) {
        if (QWidget* row = rows_[static_cast<size_t>(current_)]->widget()) {
            QAccessibleEvent focus(row, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void List::settleLayout() {
    layout_->activate();
    // Delivers just the layout requests waiting for content_, so no unrelated queued event runs in
    // the middle of a scroll.
    QCoreApplication::sendPostedEvents(content_, QEvent::LayoutRequest);
    // The scroll area learns of rows added since it last sized its content only from a layout
    // request, which is posted, not sent: without it the scroll range and the rows' places are
    // those before the rows came, and a scroll to the newest row stops short of it.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area_, &request);
    layout_->activate();
}

void List::scrollToEnd() {
    settleLayout();
    area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->maximum());
}

void List::ensureVisible(int index) {
    Control* row = itemAt(index);
    if (!row || !row->widget()) return;
    settleLayout();
    area_->ensureWidgetVisible(row->widget(), 0, 0);
}

bool List::isRowShown(int index) const {
    Control* row = itemAt(index);
    if (!row || !row->widget()) return false;
    const QRect inViewport(row->widget()->mapTo(area_->viewport(), QPoint(0, 0)), row->widget()->size());
    // One pixel in view is enough: a row 22 high at y = -21 still covers y = 0 and counts, at y =
    // -22 it does not.
    return area_->viewport()->rect().intersects(inViewport);
}

bool List::eventFilter(QObject* watched, QEvent* event) {
    // The chosen row shows whether the list has the keyboard.
    if (watched == area_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        for (Control* row : rows_)
            if (row->rowSelected() && row->widget()) row->widget()->update();
        // After the list's own focus event: the screen reader ends on the chosen row.
        if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(
                this, [this] { updateRowStates(); }, Qt::QueuedConnection);
    }
    if (watched == area_ && event->type() == QEvent::KeyPress && isEnabled() && count() > 0) {
        // Up, Down, Home and End choose a row as a click on it does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Stays -1 for other keys, which go on to the base class. With nothing chosen, Up and Down
        // both take row 0.
        int next = -1;
        if (key == Qt::Key_Up)
            next = current_ < 0 ? 0 : std::max(0, current_ - 1);
        else if (key == Qt::Key_Down)
            next = current_ < 0 ? 0 : std::min(count() - 1, current_ + 1);
        else if (key == Qt::Key_Home)
            next = 0;
        else if (key == Qt::Key_End)
            next = count() - 1;
        if (next >= 0) {
            // At the first row Up gives 0 again: no second itemselect, but the key is still
            // consumed, so the scroll area does not scroll by itself.
            if (next != current_) selectItem(next, true);
            if (next < count()) ensureVisible(next);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && isEnabled()) {
            for (int i = 0; i < count(); ++i) {
                // A press that a sub-control does not accept is passed by Qt to its parent, and so
                // arrives here with the row's own widget as the watched object.
                if (rows_[static_cast<size_t>(i)]->widget() == watched) {
                    if (i != current_) selectItem(i, true);
                    return true;
                }
            }
        }
    }
    return Control::eventFilter(watched, event);
}

void List::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "itemheight") {
        // A value that does not parse leaves the height as it was; setItemHeight raises anything
        // below 1 to 1.
        if (auto i = parseInts(value, 1)) setItemHeight((*i)[0]);
    } else {
        Control::applyAttribute(name, value);
    }
}

void List::finishBuild() {}

void List::appearanceChanged() {
    const Appearance& a = look();
    // A radius alone, or a border size without a colour, draws nothing, so an earlier style sheet
    // is dropped.
    if (!a.bkColor && !(a.borderSize > 0 && a.borderColor)) {
        area_->setStyleSheet(QString());
        return;
    }
    static int serial = 0;
    // A style sheet also applies to child widgets; the selector with a unique name, such as
    // QScrollArea#list_1, keeps the background and border off the rows and other lists.
    if (area_->objectName().isEmpty()) area_->setObjectName(QStringLiteral("list_%1").arg(++serial));
    auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    QString css = QStringLiteral("QScrollArea#%1 {").arg(area_->objectName());
    if (a.bkColor) css += QStringLiteral(" background: %1;").arg(rgba(*a.bkColor));
    if (a.borderSize > 0 && a.borderColor)
        css += QStringLiteral(" border: %1px solid %2;").arg(a.borderSize).arg(rgba(*a.borderColor));
    if (a.borderRound > 0) css += QStringLiteral(" border-radius: %1px;").arg(a.borderRound);
    css += QStringLiteral(" }");
    area_->setStyleSheet(css);
    // The viewport and the content lie over the scroll area and could paint their own background
    // across the one set above.
    area_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    area_->update();
}

} // namespace velkaro::ui
