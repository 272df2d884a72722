// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of rows of fixed height: plain text rows, or rows built from a layout whose sub-controls are
// found by name within the row. "itemselect" (wParam = new row, lParam = previous row) when the
// user clicks another row, or when code selects with notification.

#include "ui/control.h"

#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace velkaro::ui {

class List : public Control {
    Q_OBJECT
  public:
    List();

    int itemHeight() const { return itemHeight_; }
    void setItemHeight(int h) { itemHeight_ = std::max(1, h); }

    // A row showing text; height -1 takes the list's item height.
    Control* addTextItem(const QString& text, int height = -1, bool isKey = false);
    // A row built from a layout file (relative to res/); null when the layout cannot be built.
    Control* addLayoutItem(const QString& layoutFile, int height = -1);
    // Rows built by the caller (the row takes the control).
    Control* addItem(Control* row, int height = -1);
    bool removeAt(int index);
    void removeAll();
    int count() const { return static_cast<int>(rows_.size()); }
    Control* itemAt(int index) const;
    int indexOf(const Control* row) const;
    bool setItemText(int index, const QString& text);

    // -1 clears the selection. False, changing nothing, for a row that does not exist.
    bool selectItem(int index, bool notify = false);
    int currentSelection() const { return current_; }

    void scrollToEnd();
    void ensureVisible(int index);
    bool isRowShown(int index) const; // the row lies within the visible part of the list

    void applyAttribute(const std::string& name, const std::string& value) override;
    void finishBuild() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  protected:
    // The list's face (bkcolor, border) is drawn by its scroll area.
    void appearanceChanged() override;

  private:
    void updateRowStates();
    // Rows added or removed take their places and the scroll range follows, now.
    void settleLayout();
    QScrollArea* area_;
    QWidget* content_;
    QVBoxLayout* layout_;
    std::vector<Control*> rows_;
    int itemHeight_ = 22;
    int current_ = -1;
};

} // namespace velkaro::ui
