// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every control of a layout and the containers. A control is a QObject child of the
// widget that shows it, so Qt's widget tree owns both; the control tree above them only links them.

#include "ui/layout_node.h"
#include "ui/paint_manager.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QPainter;
class QScrollArea;
class QStackedLayout;

namespace velkaro::ui {

class PaintManager;

// How the layer draws a control: filled by the layout attributes and by code.
struct Appearance {
    std::optional<QColor> bkColor;
    ImageRef bkImage;
    ImageRef image; // drawn over the background, under the text
    std::optional<QColor> textColor;
    std::optional<QColor> borderColor;
    int borderSize = 0;
    int borderRound = 0;
    QString fontRole;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordwrap = false;
    bool elide = false;
    QStringList classes;
    QMargins textPadding;
    bool hasClass(const QString& c) const { return classes.contains(c); }
};

// Draws a background colour with the corner radius and border, then the background image.
void paintBackground(QPainter& p, const QRect& r, const Appearance& look, const QString& resourcePath);
// Draws an image attribute into r (or into its dest rectangle inside r).
void paintImage(QPainter& p, const QRect& r, const ImageRef& image, const QString& resourcePath);

class Control : public QObject {
    Q_OBJECT
  public:
    Control(const QString& kind, QWidget* widget);
    ~Control() override;

    const QString& kind() const { return kind_; }
    QString name() const { return name_; }
    // The layout name is also the widget's object name, so scripts find it.
    void setName(const QString& name);
    QWidget* widget() const { return widget_; }
    PaintManager* manager() const { return manager_; }
    void setManager(PaintManager* m) { manager_ = m; }
    Control* parentControl() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }
    // The first control of this name in this subtree (this one included), depth first; null if none.
    // Subtrees that are scopes of their own (list rows) are searched only from their root.
    Control* findSubControl(const QString& name) const;
    void setNameScope(bool own) { nameScope_ = own; }
    bool isNameScope() const { return nameScope_; }

    // Text: the raw text, which is a language key when textIsKey() is set.
    virtual void setText(const QString& text);
    virtual QString text() const { return text_; }
    void setTextIsKey(bool isKey);
    bool textIsKey() const { return textIsKey_; }
    // What is shown: the key's text in key mode, the text itself otherwise.
    QString shownText() const;
    void setToolTip(const QString& tip, bool isKey = false);
    // What a screen reader says for a control without a text of its own: a language key.
    void setAccessibleKey(const QString& key);
    // Accessible name (the shown text, else the accessible key's text, else the tool tip) and, for
    // automation (VELKARO_AUTOMATION=1), the layout name as accessible description.
    void updateAccessibility();
    static bool automationEnabled();
    QString toolTip() const { return toolTip_; } // a language key when toolTipIsKey()
    bool toolTipIsKey() const { return toolTipIsKey_; }

    void setVisible(bool visible);
    bool isVisible() const; // its own flag, whatever its parents show
    void setEnabled(bool enabled);
    bool isEnabled() const;

    void setBkColor(uint32_t argb);
    uint32_t bkColor() const; // 0 when none is set
    void setBkImage(const QString& attribute);
    QString bkImage() const { return bkImageText_; }
    void setImage(const QString& attribute);
    void setTextColor(uint32_t argb);
    void setFont(const QString& role);

    // Geometry in the coordinates of the window's client area.
    QRect pos() const;
    int left() const { return pos().left(); }
    int top() const { return pos().top(); }
    int right() const { return pos().left() + pos().width(); }
    int bottom() const { return pos().top() + pos().height(); }
    void setFixedWidth(int w);
    void setFixedHeight(int h);
    int fixedWidth() const { return fixedWidth_; }
    int fixedHeight() const { return fixedHeight_; }

    QString userData() const { return userData_; }
    void setUserData(const QString& data) { userData_ = data; }
    void setVirtualWndName(const QString& name) { virtualWnd_ = name; }
    // The name of the nearest virtual window above (or on) this control.
    QString virtualWnd() const;

    Appearance& look() { return look_; }
    const Appearance& look() const { return look_; }

    // Layout placement, read by the container that holds the control.
    bool isFloat() const { return float_; }
    QRect floatPos() const { return floatPos_; }
    int stretch() const;
    bool stretchesByDefault() const;

    // Sets one layout attribute; unknown names are ignored.
    virtual void applyAttribute(const std::string& name, const std::string& value);
    // Row state of list rows, drawn by the row's surface.
    void setRowState(bool selected, bool hot);
    bool rowSelected() const { return rowSelected_; }
    bool rowHot() const { return rowHot_; }

    // Raises a notification through the window's paint manager (nothing without one).
    void notify(const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

    // Links and unlinks children; containers place their widgets.
    void linkChild(Control* child);
    void unlinkChild(Control* child);
    // Runs once the layout has built this control and its children.
    virtual void finishBuild() {}

  protected:
    // setVisible(true) runs these before and after it shows the widget.
    virtual void aboutToShow() {}
    virtual void shown() {}
    std::vector<Control*>& mutableChildren() { return children_; }
    // Kinds put the shown text into their widget.
    virtual void showText(const QString& shown);
    virtual void appearanceChanged();
    void refreshText();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Kinds that raise mouseenter / mouseleave.
    bool notifiesHover_ = false;

  private:
    QString kind_;
    QString name_;
    QPointer<QWidget> widget_;
    QPointer<PaintManager> manager_;
    QPointer<Control> parent_;
    std::vector<Control*> children_;
    QString text_;
    bool textIsKey_ = false;
    QString toolTip_;
    bool toolTipIsKey_ = false;
    QString accessibleKey_;
    Appearance look_;
    QString bkImageText_;
    QString userData_;
    QString virtualWnd_;
    int fixedWidth_ = -1;
    int fixedHeight_ = -1;
    int stretch_ = -1;
    bool float_ = false;
    QRect floatPos_;
    bool rowSelected_ = false;
    bool rowHot_ = false;
    bool visible_ = true;
    bool nameScope_ = false;
};

// The plain widget of boxes, labels and containers: background, image and (for labels) text.
class SurfaceWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SurfaceWidget(QWidget* parent = nullptr);
    void setOwner(Control* owner) { owner_ = owner; }
    Control* owner() const { return owner_; }
    void setShownText(const QString& text);
    QString shownText() const { return text_; }
    void setDrawsText(bool on) { drawsText_ = on; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Control* owner_ = nullptr;
    QString text_;
    bool drawsText_ = false;
};

// VerticalLayout, HorizontalLayout and TabLayout.
class Container : public Control {
    Q_OBJECT
  public:
    enum class Axis { Vertical, Horizontal, Stack };
    Container(const QString& kind, Axis axis, bool scroll);

    Axis axis() const { return axis_; }
    // Puts a control at the end (or at index), taking its widget into this container.
    void add(Control* child);
    void insertAt(int index, Control* child);
    // Takes a child out and deletes it (its widget goes once control returns to the event loop).
    bool remove(Control* child);
    void removeAll();
    int count() const { return static_cast<int>(children().size()); }
    Control* itemAt(int index) const;
    int indexOf(const Control* child) const;

    void setPadding(const QMargins& m);
    void setChildPadding(int px);
    // Scroll areas: show the end (bottom or right) of the content.
    void scrollToEnd();
    void ensureVisible(Control* child);
    bool isScroll() const { return scroll_ != nullptr; }
    QWidget* content() const { return content_; }
    void applyAttribute(const std::string& name, const std::string& value) override;

    // A container that starts hidden may have its children made only when it is first shown
    // (LayoutBuilder::deferHiddenContainers): until then they cost nothing. makeChildren fills the
    // container; once the children are there and shown, the window hears "childrenmade" from it,
    // so it can fill them in turn.
    void deferChildren(std::function<void(Container&)> makeChildren);
    bool hasDeferredChildren() const { return static_cast<bool>(deferred_); }
    // Makes the deferred children now, shown or not.
    void makeDeferredChildren();

  protected:
    void placeChild(Control* child, int index);
    QStackedLayout* stack() const { return stack_; }
    void aboutToShow() override;
    void shown() override;

  private:
    // Makes the children; true when there were any to make.
    bool makeChildrenNow();
    void announceChildren();
    std::function<void(Container&)> deferred_;
    bool announce_ = false;
    Axis axis_;
    QScrollArea* scroll_ = nullptr;
    SurfaceWidget* content_ = nullptr;
    QBoxLayout* box_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};

class TabLayout : public Container {
    Q_OBJECT
  public:
    TabLayout();
    bool selectItem(int index); // false, changing nothing, when there is no such page
    int currentSel() const;
    void applyAttribute(const std::string& name, const std::string& value) override;
    void finishBuild() override { selectItem(pendingSelection_); }

  private:
    int pendingSelection_ = 0;
};

} // namespace velkaro::ui
