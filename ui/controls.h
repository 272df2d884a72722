// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls of the layouts. Changing a control from code raises no notification unless the call
// says so; the user's input raises the notifications named beside each kind.

#include "ui/control.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>

namespace velkaro::ui {

class Label : public Control {
    Q_OBJECT
  public:
    Label();
};

// A box without behaviour: spacer, drawing or colour preview.
class Box : public Control {
    Q_OBJECT
  public:
    Box();
};

class ButtonWidget;

// "click" on a user's click; "mouseenter", "mouseleave".
class Button : public Control {
    Q_OBJECT
  public:
    Button();
    void applyAttribute(const std::string& name, const std::string& value) override;
    ButtonWidget* button() const;
    // Raises "click" as the user's click does.
    void activate();
    // A button whose click opens a menu: the Menu key opens it too, and a screen reader says so.
    bool opensMenu() const { return opensMenu_; }
    // The button Return presses in its window while the focus is on no other button.
    bool isDefault() const { return default_; }
    // True while a click that the keyboard made is being handled, so that what it opens (a menu)
    // can start with its first row chosen.
    static bool keyboardActivation();
    // Keys the button takes while it has the focus; false leaves the key to the window.
    virtual bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // Tells a screen reader that the state it shows (selected, ticked, expanded) changed.
    void announceState();

  protected:
    Button(const QString& kind);
    void showText(const QString& shown) override;
    virtual void onUserClick();

  private:
    friend class ButtonWidget;
    bool opensMenu_ = false;
    bool default_ = false;
};

// One choice of a group. "selectchanged" when the user selects it (and "click"), or when code
// selects or deselects it with notification. Selecting one deselects the others of its group
// without notifying them.
class Option : public Button {
    Q_OBJECT
  public:
    Option();
    QString group() const { return group_; }
    void setGroup(const QString& g) { group_ = g; }
    bool isSelected() const { return selected_; }
    // Changes the state; raises "selectchanged" only when the state changed and notify is set, so a
    // refresh from code never looks like a choice of the user.
    void selected(bool select, bool notify = false);
    void applyAttribute(const std::string& name, const std::string& value) override;
    void finishBuild() override;
    // The arrow keys move the choice through the group, as the user's click would.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers) override;

  protected:
    void onUserClick() override;

  private:
    QString group_;
    bool selected_ = false;
};

// "checkclick" when the user ticks or unticks it; code never raises it unless asked.
class CheckBox : public Button {
    Q_OBJECT
  public:
    CheckBox();
    bool isChecked() const { return checked_; }
    void setCheck(bool check, bool notify = false);
    QString style() const { return style_; }
    // A section header (the chevron style) shows and hides the section below it.
    bool isSectionHeader() const { return style_ == QLatin1String("chevron"); }
    void applyAttribute(const std::string& name, const std::string& value) override;
    // Return belongs to the window's default button; Space ticks.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers) override;

  protected:
    void onUserClick() override;

  private:
    bool checked_ = false;
    QString style_;
};

// "valuechanged" when the user moves it; setValue never notifies.
class Slider : public Control {
    Q_OBJECT
  public:
    Slider();
    int value() const;
    void setValue(int v);
    int minValue() const;
    int maxValue() const;
    void setRange(int min, int max);
    QSlider* slider() const;
    void applyAttribute(const std::string& name, const std::string& value) override;

  private:
    bool fromCode_ = false;
};

class Progress : public Control {
    Q_OBJECT
  public:
    Progress();
    int value() const { return value_; }
    void setValue(int v);
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    void setRange(int min, int max);
    bool isRing() const { return ring_; }
    void applyAttribute(const std::string& name, const std::string& value) override;

  private:
    void announceValue();
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    bool ring_ = false;
    QElapsedTimer announced_;
    bool announcePending_ = false;
};

// "setfocus", "killfocus", "return", and "textchanged" while the user types.
class Edit : public Control {
    Q_OBJECT
  public:
    Edit();
    QString text() const override;
    void setText(const QString& text) override;
    void setMaxChar(int n);
    int maxChar() const;
    void setNumberOnly(bool on);
    bool isNumberOnly() const { return numberOnly_; }
    void setReadOnly(bool on);
    // Selection by character positions; end -1 means the end of the text, start -1 puts the caret
    // at the end with nothing selected.
    void setSel(int start, int end);
    void setSelAll() { setSel(0, -1); }
    std::pair<int, int> sel() const;
    int caretPos() const;
    QLineEdit* lineEdit() const;
    void applyAttribute(const std::string& name, const std::string& value) override;

  protected:
    explicit Edit(const QString& kind);
    void showText(const QString& shown) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool numberOnly_ = false;
    QString placeholder_;
    bool placeholderIsKey_ = false;
};

class RichEdit : public Edit {
    Q_OBJECT
  public:
    RichEdit();
};

// "itemselect" (wParam = new item, lParam = previous) when the user picks another item, or when
// code selects with notification.
class Combo : public Control {
    Q_OBJECT
  public:
    Combo();
    int addItem(const QString& text, bool isKey = false);
    void removeAll();
    int count() const;
    QString itemText(int index) const; // raw text
    bool selectItem(int index, bool notify = false);
    int currentSelection() const { return current_; }
    QComboBox* combo() const;
    void applyAttribute(const std::string& name, const std::string& value) override;
    void finishBuild() override;

  protected:
    void showText(const QString&) override {}

  private:
    void refreshItems();
    struct Item {
        QString text;
        bool isKey;
    };
    std::vector<Item> items_;
    int current_ = -1;
    int pending_ = 0;
};

// Hue and saturation field with a brightness bar. "colorchanged" while the user drags,
// "colorchangedbuttonup" when the user lets go; setting the colour from code raises neither.
class ColorPalette : public Control {
    Q_OBJECT
  public:
    ColorPalette();
    uint32_t selectColor() const; // 0xFFRRGGBB
    void setSelectColor(uint32_t argb);
    int barHeight() const { return barHeight_; }
    void applyAttribute(const std::string& name, const std::string& value) override;
    // Hue 0..359, saturation and value 0..255 of the selection.
    int hue() const { return hue_; }
    int saturation() const { return sat_; }
    int brightness() const { return val_; }
    // Moves the selection to widget point p as the user's press or drag does.
    void pickAt(const QPoint& p, bool released);

  private:
    int hue_ = 0;
    int sat_ = 0;
    int val_ = 0;
    // The colour last set from code, given back exactly until the user moves the selection
    // (hue, saturation and brightness in whole steps cannot hold every colour).
    std::optional<uint32_t> exact_;
    int barHeight_ = 16;
    bool draggingBar_ = false;
    friend class PaletteWidget;
};

} // namespace velkaro::ui
