// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widgets the layer draws itself: buttons, options, check boxes, progress, colour palette.

#include "ui/layout_node.h"

#include <QAbstractButton>
#include <QWidget>

namespace velkaro::ui {

class Control;
class Progress;
class ColorPalette;

class ButtonWidget : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ButtonWidget(QWidget* parent = nullptr);
    void setOwner(Control* owner) { owner_ = owner; }
    ImageRef icon;
    QSize iconSize{16, 16};
    ImageRef hotImage;
    ImageRef selectedImage;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    Control* owner() const { return owner_; }
    // A click made with the keyboard (Return, Space, the arrows of a group, the Menu key).
    void keyboardClick();
    // Takes the focus with its ring shown, as if the keyboard had moved it here.
    void takeKeyboardFocus();
    // The focus is here and the keyboard (not a click) put it here.
    bool hasKeyboardFocus() const { return hasFocus() && keyboardFocus_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

  private:
    void paintCheck(QPainter& p, bool checked, const QString& style);
    Control* owner_ = nullptr;
    // The focus ring is drawn for a focus the keyboard gave, not for the one a click gives.
    bool keyboardFocus_ = false;
};

class ProgressWidget : public QWidget {
    Q_OBJECT
  public:
    void setOwner(Progress* owner) { owner_ = owner; }
    Progress* owner() const { return owner_; }
    QSize sizeHint() const override { return {80, 6}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Progress* owner_ = nullptr;
};

class PaletteWidget : public QWidget {
    Q_OBJECT
  public:
    void setOwner(ColorPalette* owner) { owner_ = owner; }
    QSize sizeHint() const override { return {200, 140}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    ColorPalette* owner_ = nullptr;
};

} // namespace velkaro::ui
