// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "ui/control_widgets.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QValidator>

namespace velkaro::ui {

namespace {
QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

// Switches text drawing on before the widget reaches the Control constructor, which is handed a
// finished widget. Box passes a plain surface without this switch.
SurfaceWidget* textSurface() {
    auto* s = new SurfaceWidget;
    s->setDrawsText(true);
    return s;
}
} // namespace

Label::Label() : Control(QStringLiteral("Label"), textSurface()) {
    static_cast<SurfaceWidget*>(widget())->setOwner(this);
}

Box::Box() : Control(QStringLiteral("Control"), new SurfaceWidget) {
    static_cast<SurfaceWidget*>(widget())->setOwner(this);
}

// ---------------------------------------------------------------------------------------------

Button::Button() : Button(QStringLiteral("Button")) {}

// Option and CheckBox come through here too with their own kind, so all three share one widget
// class, one focus policy and one click path.
Button::Button(const QString& kind) : Control(kind, new ButtonWidget) {
    notifiesHover_ = true;
    button()->setOwner(this);
    // Tab reaches every button; taking the focus on a click also ends an edit in progress first
    // ("killfocus" before "click").
    button()->setFocusPolicy(Qt::StrongFocus);
    look().align = Qt::AlignCenter;
    // Clicks arrive here through the clicked signal, and the lambda calls the virtual onUserClick,
    // so an Option or CheckBox runs its own override without connecting anything itself.
    connect(button(), &QAbstractButton::clicked, this, [this] { onUserClick(); });
}

// The cast holds because the constructor hands Control a ButtonWidget, for the subclasses as well.
ButtonWidget* Button::button() const {
    return static_cast<ButtonWidget*>(widget());
}

// Goes straight to the handler instead of through QAbstractButton::click, which does nothing on a
// disabled button. It does not raise keyboardClicks either, so by itself it does not count as a
// keyboard activation.
void Button::activate() {
    onUserClick();
}

void Button::onUserClick() {
    notify(QStringLiteral("click"));
}

namespace {
// A counter rather than a flag, because a click handler may cause another keyboard click: the
// inner one ends at 1, not 0, and the outer handler still sees keyboardActivation() as true.
int keyboardClicks = 0;
} // namespace

bool Button::keyboardActivation() {
    return keyboardClicks > 0;
}

// click() emits clicked before it returns, so the counter is above zero for exactly as long as the
// handlers run. Work a handler postpones to the event loop no longer sees it raised.
void ButtonWidget::keyboardClick() {
    ++keyboardClicks;
    click();
    --keyboardClicks;
}

bool Button::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    (void)modifiers;
    // Return presses a button the keyboard moved to; after a click it goes to the default button.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && button()->hasKeyboardFocus();
    // Return and Enter need the keyboard focus, the Menu key does not: a button that opens a menu
    // answers it even after a mouse click gave it the focus.
    if (enter || (key == Qt::Key_Menu && opensMenu_)) {
        button()->keyboardClick();
        return true;
    }
    return false;
}

void Button::announceState() {
    if (!QAccessible::isActive() || !widget()) return;
    // Announced as a change of "checked" for every kind, section headers too: the platform's
    // bridge passes no change of "expanded" on, and a header's checked state is its expanded one.
    QAccessible::State changed;
    // The event's state names which flags changed, not their new values, so this is true after
    // unticking as well. The screen reader then asks for the current value.
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget(), changed);
    QAccessible::updateAccessibility(&event);
}

void Button::showText(const QString& shown) {
    button()->setText(shown);
    // The new text may need another width, so the layout is told to ask for the size hint again;
    // update() alone would only repaint within the old size.
    button()->updateGeometry();
    button()->update();
}

void Button::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "icon") {
        button()->icon = parseImageRef(value);
    } else if (name == "iconsize") {
        // A value that does not parse leaves the previous size in place.
        if (auto i = parseInts(value, 2)) button()->iconSize = QSize((*i)[0], (*i)[1]);
    } else if (name == "hotimage") {
        button()->hotImage = parseImageRef(value);
    } else if (name == "selectedimage") {
        button()->selectedImage = parseImageRef(value);
    } else if (name == "opensmenu") {
        opensMenu_ = parseBool(value, false);
    } else if (name == "default") {
        default_ = parseBool(value, false);
    } else {
        // Names the button does not know go to the base class, and the return skips the button's
        // own repaint below.
        Control::applyAttribute(name, value);
        return;
    }
    button()->update();
}

// ---------------------------------------------------------------------------------------------

Option::Option() : Button(QStringLiteral("Option")) {}

// Deselecting is allowed in a group as well, so code can leave a group with nothing selected; only
// selecting touches the other options.
void Option::selected(bool select, bool notifyChange) {
    if (selected_ == select) return;
    selected_ = select;
    if (select && !group_.isEmpty() && manager()) {
        for (Option* other : manager()->optionGroup(group_))
            if (other != this && other->selected_) {
                // Written directly instead of through selected(false), so the loop cannot recurse
                // and the other option raises nothing. A screen reader is still told, since what
                // it shows has changed.
                other->selected_ = false;
                other->widget()->update();
                other->announceState();
            }
    }
    widget()->update();
    announceState();
    // Raised last, when the rest of the group is already cleared, so a handler that reads the
    // group finds only this option selected.
    if (notifyChange) notify(QStringLiteral("selectchanged"));
}

bool Option::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    // An option without a group has no neighbours to move to, so its arrow keys fall through to
    // the button's handling like any other key.
    if (group_.isEmpty() || !manager() || !(back || forward)) return Button::handleKey(key, modifiers);
    // The options a user can reach: shown and enabled, in the order of the layout.
    std::vector<Option*> reachable;
    for (Option* o : manager()->optionGroup(group_))
        if (o->widget() && o->widget()->isVisibleTo(o->widget()->window()) && o->widget()->isEnabled())
            reachable.push_back(o);
    const auto at = std::find(reachable.begin(), reachable.end(), this);
    // The arrow is swallowed even when there is nowhere to go, so the window does not use it for
    // something else.
    if (at == reachable.end() || reachable.size() < 2) return true;
    const auto n = static_cast<std::ptrdiff_t>(reachable.size());
    // Adding n - 1 steps back without a negative remainder. With three options, back from index 0
    // gives (0 + 2) % 3 = 2 and forward from index 2 gives (2 + 1) % 3 = 0, so the choice wraps at
    // both ends.
    const std::ptrdiff_t i = ((at - reachable.begin()) + (back ? n - 1 : 1)) % n;
    Option* next = reachable[static_cast<size_t>(i)];
    // The focus moves before the click, so handlers of the click find it on the new option. The
    // Tab reason marks it as a move made by the keyboard.
    next->widget()->setFocus(Qt::TabFocusReason);
    // Runs the neighbour's own onUserClick, which selects it and thereby deselects this one. If it
    // was already selected, only "click" is raised.
    next->button()->keyboardClick();
    return true;
}

void Option::onUserClick() {
    // Clicking the selected option of a group changes nothing; an option without a group toggles.
    if (group_.isEmpty())
        selected(!selected_, true);
    else if (!selected_)
        selected(true, true);
    // Follows "selectchanged" when the state changed, and is raised on its own when the selected
    // option of a group is clicked again.
    notify(QStringLiteral("click"));
}

// The selected attribute only stores the state. The group may be named by a later attribute, so
// conflicts within it are settled in finishBuild.
void Option::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "group")
        group_ = toQ(value);
    else if (name == "selected")
        selected_ = parseBool(value, false);
    else
        Button::applyAttribute(name, value);
}

void Option::finishBuild() {
    // Built in document order, so the first option a layout marks selected wins within its group.
    if (selected_ && !group_.isEmpty() && manager()) {
        for (Option* other : manager()->optionGroup(group_))
            if (other != this && other->selected_) {
                // Unlike selected(), this neither notifies nor tells a screen reader: settling the
                // initial state is not a change made by anyone.
                other->selected_ = false;
                other->widget()->update();
            }
    }
}

// ---------------------------------------------------------------------------------------------

CheckBox::CheckBox() : Button(QStringLiteral("CheckBox")) {
    // Replaces the centred alignment that the Button constructor has just set.
    look().align = Qt::AlignLeft | Qt::AlignVCenter;
}

// Setting the state it already has does nothing, so a handler that writes the same value back does
// not cause a second "checkclick".
void CheckBox::setCheck(bool check, bool notifyChange) {
    if (checked_ == check) return;
    checked_ = check;
    widget()->update();
    announceState();
    if (notifyChange) notify(QStringLiteral("checkclick"));
}

// Does not call the Button version, so ticking raises "checkclick" but no "click".
void CheckBox::onUserClick() {
    checked_ = !checked_;
    widget()->update();
    announceState();
    notify(QStringLiteral("checkclick"));
}

// Turns down the Menu key too, so the opensmenu attribute gives a check box no key of its own.
bool CheckBox::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    (void)modifiers;
    (void)key;
    return false;
}

// The state is stored directly, so a box the layout ticks raises no "checkclick".
void CheckBox::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "selected" || name == "checked")
        checked_ = parseBool(value, false);
    else if (name == "style")
        style_ = toQ(value);
    else
        Button::applyAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The wheel belongs to the scrolling column around a control until the user gives the control the
// focus: turning the wheel over the page must never change a setting by the way.
template <class Base> class FocusedWheel : public Base {
  public:
    using Base::Base;

  protected:
    void wheelEvent(QWheelEvent* e) override {
        if (this->hasFocus()) {
            Base::wheelEvent(e);
            return;
        }
        // Handed to the scroll bar of the column around it (an ignored wheel event would reach it
        // only when the window system sent it, not when it was synthesised).
        for (QWidget* w = this->parentWidget(); w != nullptr; w = w->parentWidget()) {
            // The search stops at the nearest scroll area, so with nested columns the inner one
            // scrolls.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), e);
                // Marks the event as used whatever the scroll bar made of it; left ignored, it
                // could travel on to the parents and scroll a second time.
                e->accept();
                return;
            }
        }
        // With no scroll area around the control, the event is left for the parent widgets.
        e->ignore();
    }
};

// A slider shows that it has the keyboard: the arrows and Page Up / Page Down move it then.
class FocusSlider : public FocusedWheel<QSlider> {
  public:
    using FocusedWheel<QSlider>::FocusedWheel;

  protected:
    void paintEvent(QPaintEvent* e) override {
        FocusedWheel<QSlider>::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(skin::accent, 1.5));
        p.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and reaches 0.75 to each side of the line, so an inset of 1 keeps
        // the whole ring inside the widget instead of clipping its outer edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
};

} // namespace

namespace {

// Digits 0 to 9 and nothing else, as "[0-9]*" would say, without a regular expression engine.
class DigitsValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Empty text is Acceptable, so the field can be cleared. There is no Intermediate result: "12"
    // passes and "12a" is Invalid, which makes the line edit refuse the keystroke. Digits of other
    // scripts are refused as well.
    State validate(QString& input, int&) const override {
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        return Acceptable;
    }
};

} // namespace

Slider::Slider() : Control(QStringLiteral("Slider"), new FocusSlider(Qt::Horizontal)) {
    slider()->setStyleSheet(skin::sheetFor(skin::SheetKind::Slider));
    slider()->setFocusPolicy(Qt::StrongFocus);
    // QSlider emits valueChanged for changes from code and from the user alike; fromCode_ is what
    // tells them apart.
    connect(slider(), &QSlider::valueChanged, this, [this](int) {
        if (!fromCode_) notify(QStringLiteral("valuechanged"));
    });
}

QSlider* Slider::slider() const {
    return static_cast<QSlider*>(widget());
}
int Slider::value() const {
    return slider()->value();
}
int Slider::minValue() const {
    return slider()->minimum();
}
int Slider::maxValue() const {
    return slider()->maximum();
}

// The signal is emitted inside the call, so the flag needs to be up only around it. QSlider clamps
// v to the current range.
void Slider::setValue(int v) {
    fromCode_ = true;
    slider()->setValue(v);
    fromCode_ = false;
}

// A new range can push the value along, for example from 50 to 60 when the range becomes 60 to
// 100, and that emits valueChanged too; hence the flag. A max below min is raised to min.
void Slider::setRange(int min, int max) {
    fromCode_ = true;
    slider()->setRange(min, std::max(min, max));
    fromCode_ = false;
}

// Each bound drags the other along if they would cross: with a maximum of 99, min 200 gives 200 to
// 200, and a later max 300 gives 200 to 300. A value is clamped to the range in force when it is
// applied, so the bounds have to come before it.
void Slider::applyAttribute(const std::string& name, const std::string& value) {
    const auto i = parseInts(value, 1);
    if (name == "min") {
        if (i) setRange((*i)[0], std::max((*i)[0], maxValue()));
    } else if (name == "max") {
        if (i) setRange(std::min(minValue(), (*i)[0]), (*i)[0]);
    } else if (name == "value") {
        if (i) setValue((*i)[0]);
    } else if (name == "step") {
        // Steps of zero or less become 1, so the arrow keys still move the slider.
        if (i) slider()->setSingleStep(std::max(1, (*i)[0]));
    } else
        Control::applyAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

Progress::Progress() : Control(QStringLiteral("Progress"), new ProgressWidget) {
    static_cast<ProgressWidget*>(widget())->setOwner(this);
}

void Progress::setValue(int v) {
    // Every battery report sets the value again; an unchanged bar is not painted again.
    const int value = std::clamp(v, min_, max_);
    if (value == value_) return;
    value_ = value;
    widget()->update();
    announceValue();
}

void Progress::announceValue() {
    if (!QAccessible::isActive()) return;
    // At most one value event a second: an animated ring (charging) would otherwise flood the
    // screen reader's bus; the last value always follows.
    constexpr qint64 kQuietMs = 1000;
    // With an announcement at 0 ms, a change at 300 ms starts a timer for the remaining 700 ms,
    // and one at 500 ms finds the timer pending and returns. At 1000 ms the timer announces
    // whatever value_ is by then.
    if (announced_.isValid() && announced_.elapsed() < kQuietMs) {
        if (!announcePending_) {
            announcePending_ = true;
            // Passing this as the context drops the timer's call if the control is destroyed
            // first.
            QTimer::singleShot(int(kQuietMs - announced_.elapsed()), this, [this] {
                // Cleared before the call, so that announceValue can start a new timer if the
                // quiet time has not quite run out.
                announcePending_ = false;
                announceValue();
            });
        }
        return;
    }
    announced_.start();
    QAccessibleValueChangeEvent event(widget(), value_);
    QAccessible::updateAccessibility(&event);
}

// Pulls the value into the new range, for example from 80 to 50 when max becomes 50, and does so
// without an announcement.
void Progress::setRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    value_ = std::clamp(value_, min_, max_);
    widget()->update();
}

void Progress::applyAttribute(const std::string& name, const std::string& value) {
    const auto i = parseInts(value, 1);
    if (name == "min") {
        if (i) setRange((*i)[0], std::max((*i)[0], max_));
    } else if (name == "max") {
        if (i) setRange(std::min(min_, (*i)[0]), (*i)[0]);
    } else if (name == "value") {
        if (i) setValue((*i)[0]);
    } else if (name == "style") {
        // Any other style name gives the bar.
        ring_ = value == "ring";
        widget()->update();
    } else
        Control::applyAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------

Edit::Edit() : Edit(QStringLiteral("Edit")) {}

Edit::Edit(const QString& kind) : Control(kind, new QLineEdit) {
    lineEdit()->setStyleSheet(skin::sheetFor(skin::SheetKind::LineEdit));
    // QLineEdit has no signals for gaining and losing the focus, so eventFilter below watches its
    // events for them.
    lineEdit()->installEventFilter(this);
    // textEdited is emitted for the user's edits only, not for setText, so text set from code
    // raises no "textchanged".
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { notify(QStringLiteral("textchanged")); });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { notify(QStringLiteral("return")); });
    // When the texts change, only a placeholder given as a key is looked up again; a literal one
    // stays as it is.
    connect(&ResourceManager::instance(), &ResourceManager::textsChanged, this, [this] {
        if (placeholderIsKey_) lineEdit()->setPlaceholderText(ResourceManager::instance().text(placeholder_));
    });
}

QLineEdit* Edit::lineEdit() const {
    return static_cast<QLineEdit*>(widget());
}

QString Edit::text() const {
    return lineEdit()->text();
}

void Edit::setText(const QString& text) {
    Control::setText(text);
}

void Edit::showText(const QString& shown) {
    lineEdit()->setText(shown);
}

void Edit::setMaxChar(int n) {
    // Zero or a negative number lifts the limit to QLineEdit's default, and maxChar() then returns
    // 32767 rather than the number passed in. Text already longer than a new limit is cut.
    lineEdit()->setMaxLength(n > 0 ? n : 32767);
}
int Edit::maxChar() const {
    return lineEdit()->maxLength();
}

void Edit::setNumberOnly(bool on) {
    numberOnly_ = on;
    // setValidator takes no ownership, so the line edit is made the validator's parent and deletes
    // it along with itself.
    if (on)
        lineEdit()->setValidator(new DigitsValidator(lineEdit()));
    else
        lineEdit()->setValidator(nullptr);
}

void Edit::setReadOnly(bool on) {
    lineEdit()->setReadOnly(on);
}

void Edit::setSel(int start, int end) {
    const int length = static_cast<int>(lineEdit()->text().size());
    if (start < 0) {
        lineEdit()->deselect();
        lineEdit()->setCursorPosition(length);
        return;
    }
    // Both ends are cut to the text. In "hello", (0, -1) selects 0 to 5 and (2, 9) selects 2 to 5.
    // With end before start, as in (4, 2), the length is -2 and the selection runs backwards,
    // leaving the caret at 2.
    const int e = end < 0 ? length : std::min(end, length);
    const int s = std::min(start, length);
    lineEdit()->setSelection(s, e - s);
    // An empty range selects nothing, so the caret is placed explicitly.
    if (e == s) lineEdit()->setCursorPosition(e);
}

std::pair<int, int> Edit::sel() const {
    // selectionStart() is -1 without a selection, so the caret stands for both ends. The pair can
    // be given back to setSel: {3, 3} puts the caret at 3 again.
    if (!lineEdit()->hasSelectedText()) return {caretPos(), caretPos()};
    const int s = lineEdit()->selectionStart();
    return {s, s + static_cast<int>(lineEdit()->selectedText().size())};
}

int Edit::caretPos() const {
    return lineEdit()->cursorPosition();
}

bool Edit::eventFilter(QObject* watched, QEvent* event) {
    // A line edit being destroyed loses the focus from inside its base destructor: it is no line
    // edit any more then, and a "killfocus" handler must not read it.
    if (watched == widget() && qobject_cast<QLineEdit*>(watched) != nullptr) {
        if (event->type() == QEvent::FocusIn)
            notify(QStringLiteral("setfocus"));
        else if (event->type() == QEvent::FocusOut)
            notify(QStringLiteral("killfocus"));
    }
    // The filter only observes: the event goes on to the base class, whose answer decides whether
    // the line edit receives it.
    return Control::eventFilter(watched, event);
}

void Edit::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "maxchar") {
        if (auto i = parseInts(value, 1)) setMaxChar((*i)[0]);
    } else if (name == "numberonly") {
        setNumberOnly(parseBool(value, false));
    } else if (name == "readonly") {
        setReadOnly(parseBool(value, false));
    } else if (name == "placeholder" || name == "placeholderkey") {
        // The text and the flag may come in either order. Both are stored as given and the
        // placeholder is worked out anew after each, so the last one applied leaves the right
        // result.
        if (name == "placeholder")
            placeholder_ = toQ(value);
        else
            placeholderIsKey_ = parseBool(value, false);
        lineEdit()->setPlaceholderText(placeholderIsKey_ ? ResourceManager::instance().text(placeholder_)
                                                         : placeholder_);
    } else if (name == "align") {
        Control::applyAttribute(name, value);
        // The line edit draws its own text, so the alignment the base class has just stored must
        // be copied to it.
        lineEdit()->setAlignment(look().align);
    } else {
        Control::applyAttribute(name, value);
    }
}

// Uses the same single-line QLineEdit as Edit; only the kind name differs.
RichEdit::RichEdit() : Edit(QStringLiteral("RichEdit")) {}

// ---------------------------------------------------------------------------------------------

namespace {
// The skin's combo draws its own drop-down arrow, a chevron in the secondary text colour, so a
// combo never looks like a text field (the style sheet's drop-down area alone shows nothing).
class ComboWidget : public FocusedWheel<QComboBox> {
  protected:
    void paintEvent(QPaintEvent* e) override {
        FocusedWheel<QComboBox>::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(isEnabled() ? skin::secondaryText : skin::border, 1.5, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        // The chevron is centred 14 pixels from the right edge. In a combo of 120 by 24, c is
        // (106, 12) and the line runs (102, 10), (106, 14), (110, 10).
        const QPointF c(width() - 14.0, height() / 2.0);
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }
};
} // namespace

Combo::Combo() : Control(QStringLiteral("Combo"), new ComboWidget) {
    combo()->setStyleSheet(skin::sheetFor(skin::SheetKind::Combo));
    combo()->setFocusPolicy(Qt::StrongFocus);
    connect(combo(), qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // activated is emitted for the user's choices only, but also when the current item is
        // picked again; comparing with current_ filters that out.
        if (index == current_) return;
        const int previous = current_;
        // Updated before the notification, so a handler that calls currentSelection() gets the new
        // item.
        current_ = index;
        notify(QStringLiteral("itemselect"), static_cast<uintptr_t>(index), previous);
    });
    connect(&ResourceManager::instance(), &ResourceManager::textsChanged, this, &Combo::refreshItems);
}

QComboBox* Combo::combo() const {
    return static_cast<QComboBox*>(widget());
}

// items_ and the combo's own list must keep the same order and length, since one index serves
// both. items_ holds the raw text or key, the combo the text shown.
int Combo::addItem(const QString& text, bool isKey) {
    items_.push_back({text, isKey});
    const QSignalBlocker block(combo());
    combo()->addItem(isKey ? ResourceManager::instance().text(text) : text);
    // The first item becomes the current one, silently, so a combo that has items has a selection.
    if (current_ < 0) {
        current_ = 0;
        combo()->setCurrentIndex(0);
    }
    return count() - 1;
}

void Combo::removeAll() {
    const QSignalBlocker block(combo());
    items_.clear();
    combo()->clear();
    // Back to no selection, so the next addItem selects its item again.
    current_ = -1;
}

int Combo::count() const {
    return static_cast<int>(items_.size());
}

// For a translated item this is the key, not the text on screen. An index out of range gives a
// null string.
QString Combo::itemText(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].text : QString();
}

// An invalid index changes nothing and returns false. Selecting the current item again returns
// true and, if asked, still notifies, with the previous item equal to the new one.
bool Combo::selectItem(int index, bool notifyChange) {
    if (index < 0 || index >= count()) return false;
    const int previous = current_;
    current_ = index;
    {
        // The blocker ends with this inner scope, so the combo's signals work again by the time a
        // handler of "itemselect" runs.
        const QSignalBlocker block(combo());
        combo()->setCurrentIndex(index);
    }
    if (notifyChange) notify(QStringLiteral("itemselect"), static_cast<uintptr_t>(index), previous);
    return true;
}

// Texts are replaced in place, so a change of language keeps the items and the selection.
void Combo::refreshItems() {
    const QSignalBlocker block(combo());
    for (int i = 0; i < count(); ++i)
        if (items_[static_cast<size_t>(i)].isKey)
            combo()->setItemText(i, ResourceManager::instance().text(items_[static_cast<size_t>(i)].text));
}

void Combo::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "selectedid") {
        // Only remembered here, because the items may not have been added yet; finishBuild applies
        // it.
        if (auto i = parseInts(value, 1)) pending_ = (*i)[0];
    } else {
        Control::applyAttribute(name, value);
    }
}

void Combo::finishBuild() {
    // pending_ starts at 0, so without the attribute the first item is selected. An index outside
    // the list leaves the selection addItem made.
    if (pending_ >= 0 && pending_ < count()) selectItem(pending_, false);
}

// ---------------------------------------------------------------------------------------------

ColorPalette::ColorPalette() : Control(QStringLiteral("ColorPalette"), new PaletteWidget) {
    static_cast<PaletteWidget*>(widget())->setOwner(this);
}

uint32_t ColorPalette::selectColor() const {
    if (exact_) return *exact_;
    return QColor::fromHsv(hue_, sat_, val_).rgb() | 0xFF000000u;
}

// The alpha given is ignored: 0x00FF0000 is stored and returned as 0xFFFF0000.
void ColorPalette::setSelectColor(uint32_t argb) {
    const QColor c = QColor::fromRgb(argb | 0xFF000000u);
    int h = 0, s = 0, v = 0;
    c.getHsv(&h, &s, &v);
    // Greys have no hue: keep the one shown so the marker does not jump.
    hue_ = h < 0 ? hue_ : h;
    sat_ = s;
    val_ = v;
    exact_ = argb | 0xFF000000u;
    widget()->update();
}

// Which part is being moved comes from draggingBar_, not from p, so a drag begun on the bar keeps
// changing the brightness even when the pointer strays into the field.
void ColorPalette::pickAt(const QPoint& p, bool released) {
    QWidget* w = widget();
    // At 200 by 140 with the bar at 16, the field is 120 high and the width below is 199. The
    // lower limit of 1 keeps the divisions valid in a collapsed widget.
    const int fieldHeight = std::max(1, w->height() - barHeight_ - 4);
    const int width = std::max(1, w->width() - 1);
    // From here on selectColor() has to follow hue, saturation and brightness; a colour kept from
    // code would hide the user's pick.
    exact_.reset();
    if (draggingBar_) {
        val_ = std::clamp(p.x() * 255 / width, 0, 255);
    } else {
        // At a width of 199, x = 100 gives 35900 / 199 = 180. Points outside the widget, as in a
        // drag past its edge, are clamped to the ends.
        hue_ = std::clamp(p.x() * 359 / width, 0, 359);
        // Saturation is full at the top: with a field height of 120, y = 0 gives 255, y = 30 gives
        // 255 - 63 = 192 and y = 120 gives 0.
        sat_ = std::clamp(255 - p.y() * 255 / fieldHeight, 0, 255);
        // At zero brightness every point of the field is black, so a pick there raises the
        // brightness to full to make the chosen colour visible.
        if (val_ == 0) val_ = 255;
    }
    w->update();
    notify(released ? QStringLiteral("colorchangedbuttonup") : QStringLiteral("colorchanged"));
}

void ColorPalette::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "barheight") {
        // At least 4 pixels, so the bar does not vanish.
        if (auto i = parseInts(value, 1)) barHeight_ = std::max(4, (*i)[0]);
    } else if (name == "selectedcolor") {
        if (auto c = parseColor(value)) setSelectColor(*c);
    } else {
        Control::applyAttribute(name, value);
    }
}

} // namespace velkaro::ui
