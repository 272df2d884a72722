// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/control.h"

#include "ui/accessibility.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"
#include "ui/skin_images.h"
#include "ui/window_base.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <qdrawutil.h>

#include <cmath>

namespace velkaro::ui {

namespace {

// Ties a tree of controls to Qt widgets: attributes in text form become an Appearance and widget
// settings, surfaces paint from that Appearance, and containers lay out their children. A Control
// is a QObject child of its widget and is deleted with it, while parent and child controls are
// linked in a tree of their own. Container keeps its children in layout order and places each with
// the settings it has at insertion. Deferred children are made by setVisible(true) or
// makeDeferredChildren and announced once they exist.
QColor argbColor(uint32_t v) {
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would make the
    // colour opaque.
    return QColor::fromRgba(v);
}

QRect rectFromEdges(const std::vector<int>& e) {
    // Needs four values: left, top, right and bottom. A QRect made of two points includes both
    // corners, hence the -1: the edges 0, 0, 10, 10 give 10 by 10 pixels.
    return QRect(QPoint(e[0], e[1]), QPoint(e[2] - 1, e[3] - 1));
}

// The device pixels that `target` covers, when the painter maps it onto whole pixels without
// turning it.
std::optional<QSize> deviceSizeOf(const QPainter& p, const QRect& target) {
    const QTransform& t = p.deviceTransform();
    // A rotated or sheared target has no plain width and height in device pixels.
    if (t.type() > QTransform::TxScale) return std::nullopt;
    const QRectF mapped = t.mapRect(QRectF(target));
    // The tolerance absorbs rounding in the transform. At a scale of 1.5 a side of 24 gives 36 and
    // passes, while 25 gives 37.5 and is refused.
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(mapped.x()) || !whole(mapped.y()) || !whole(mapped.width()) || !whole(mapped.height()))
        return std::nullopt;
    return QSize(int(std::round(mapped.width())), int(std::round(mapped.height())));
}

QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Draws nothing for an empty reference or a pixmap that is null. An image used whole is first
// requested at its exact device size; with corners or a source part, or when that request gives
// nothing, the ordinary pixmap is fitted into the target.
void paintImage(QPainter& p, const QRect& r, const ImageRef& image, const QString& resourcePath) {
    if (image.empty()) return;
    const QString path = resourcePath + toQ(image.file);
    QRect target = r;
    // dest is relative to the control's rectangle, so it has to move with r.
    if (image.dest) target = rectFromEdges(*image.dest).translated(r.topLeft());
    if (!image.corner && !image.source) {
        if (const auto device = deviceSizeOf(p, target)) {
            const QPixmap drawn = skinPixmapAsDrawn(path, *device, p.renderHints());
            if (!drawn.isNull()) {
                p.drawPixmap(target, drawn);
                return;
            }
        }
    }
    const QPixmap pm = skinPixmap(path);
    if (pm.isNull()) return;
    QRect source = pm.rect();
    // Clipped to the pixmap, so a source rectangle that reaches past the image covers only what
    // exists.
    if (image.source) source = rectFromEdges(*image.source).intersected(pm.rect());
    if (image.corner) {
        const auto& c = *image.corner;
        const QMargins m(c[0], c[1], c[2], c[3]);
        // The same margins serve source and target, so the corners keep their size while the edges
        // and the centre stretch.
        qDrawBorderPixmap(&p, target, m, pm, source, m);
        return;
    }
    p.drawPixmap(target, pm, source);
}

void paintBackground(QPainter& p, const QRect& r, const Appearance& look, const QString& resourcePath) {
    if (look.bkColor || (look.borderSize > 0 && look.borderColor)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the outline, so half its width comes off each side to keep the
        // border inside r: a border of 2 insets by 1, a border of 1 by 0.5.
        const qreal inset = look.borderSize > 0 ? look.borderSize / 2.0 : 0.0;
        const QRectF rf = QRectF(r).adjusted(inset, inset, -inset, -inset);
        QPen pen = Qt::NoPen;
        if (look.borderSize > 0 && look.borderColor) pen = QPen(*look.borderColor, look.borderSize);
        p.setPen(pen);
        p.setBrush(look.bkColor ? QBrush(*look.bkColor) : Qt::NoBrush);
        if (look.borderRound > 0)
            p.drawRoundedRect(rf, look.borderRound, look.borderRound);
        else
            p.drawRect(rf);
        // Restored before the image is drawn, because paintImage passes the painter's render hints
        // on to skinPixmapAsDrawn.
        p.restore();
    }
    paintImage(p, r, look.bkImage, resourcePath);
}

// ---------------------------------------------------------------------------------------------

Control::Control(const QString& kind, QWidget* widget) : QObject(widget), kind_(kind), widget_(widget) {
    installControlAccessibility();
    // Lets eventFilter see the widget's Enter and Leave events. The widget is used unchecked here,
    // so it must not be null.
    widget->installEventFilter(this);
    connect(&ResourceManager::instance(), &ResourceManager::textsChanged, this, &Control::refreshText);
}

Control::~Control() {
    // Without this the parent would go on listing the control in children_ after its end.
    if (parent_) parent_->unlinkChild(this);
    if (manager_) manager_->controlGone(this);
}

// Tests this control first, then searches depth first in child order. A child with nameScope_ set
// is skipped with everything below it, even when its own name matches; names inside it are found
// by starting the search at that child.
Control* Control::findSubControl(const QString& name) const {
    if (name_ == name) return const_cast<Control*>(this);
    for (Control* c : children_)
        if (!c->nameScope_)
            if (Control* found = c->findSubControl(name)) return found;
    return nullptr;
}

void Control::setName(const QString& name) {
    name_ = name;
    // Clearing the name leaves the widget's object name alone, so a style sheet rule that selects
    // by it keeps matching.
    if (widget_ && !name.isEmpty()) widget_->setObjectName(name);
    updateAccessibility();
}

void Control::setText(const QString& text) {
    text_ = text;
    showText(shownText());
    updateAccessibility();
}

void Control::setTextIsKey(bool isKey) {
    if (textIsKey_ == isKey) return;
    textIsKey_ = isKey;
    showText(shownText());
    updateAccessibility();
}

void Control::setAccessibleKey(const QString& key) {
    accessibleKey_ = key;
    updateAccessibility();
}

bool Control::automationEnabled() {
    // Read from the environment once; a later change of the variable has no effect in a running
    // program.
    static const bool on = qEnvironmentVariable("VELKARO_AUTOMATION") == QLatin1String("1");
    return on;
}

// Takes the first non-empty text out of the shown text, the text for accessibleKey_ and the
// tooltip, so a control that shows only a picture can still be read out. The setters of these
// values call it after each change.
void Control::updateAccessibility() {
    if (!widget_) return;
    QString said = shownText();
    if (said.isEmpty() && !accessibleKey_.isEmpty()) said = ResourceManager::instance().text(accessibleKey_);
    if (said.isEmpty() && !toolTip_.isEmpty())
        said = toolTipIsKey_ ? ResourceManager::instance().text(toolTip_) : toolTip_;
    if (widget_->accessibleName() != said) widget_->setAccessibleName(said);
    if (automationEnabled() && widget_->accessibleDescription() != name_)
        widget_->setAccessibleDescription(name_);
}

QString Control::shownText() const {
    return textIsKey_ && !text_.isEmpty() ? ResourceManager::instance().text(text_) : text_;
}

void Control::setToolTip(const QString& tip, bool isKey) {
    toolTip_ = tip;
    toolTipIsKey_ = isKey;
    if (widget_) widget_->setToolTip(isKey && !tip.isEmpty() ? ResourceManager::instance().text(tip) : tip);
    updateAccessibility();
}

// Connected to textsChanged in the constructor. Literal texts stay as they are, but the accessible
// name is rebuilt in any case, since accessibleKey_ is a key whatever the two flags say.
void Control::refreshText() {
    if (textIsKey_) showText(shownText());
    if (toolTipIsKey_ && widget_) widget_->setToolTip(ResourceManager::instance().text(toolTip_));
    updateAccessibility();
}

void Control::showText(const QString& shown) {
    // For a widget that is not a SurfaceWidget this does nothing.
    if (auto* s = qobject_cast<SurfaceWidget*>(widget_)) s->setShownText(shown);
}

void Control::appearanceChanged() {
    if (!widget_) return;
    // Qt's own edits and combos take a face of their own through a style sheet of their own.
    const char* styled = qobject_cast<QLineEdit*>(widget_)   ? "QLineEdit"
                         : qobject_cast<QComboBox*>(widget_) ? "QComboBox"
                                                             : nullptr;
    const skin::SheetKind kind =
        qobject_cast<QLineEdit*>(widget_) ? skin::SheetKind::LineEdit : skin::SheetKind::Combo;
    if (styled && (look_.bkColor || look_.textColor || (look_.borderSize > 0 && look_.borderColor))) {
        // The rule below selects by object name, so a widget without one gets a name from this
        // shared counter: styled_1, then styled_2.
        static int serial = 0;
        if (widget_->objectName().isEmpty())
            widget_->setObjectName(QStringLiteral("styled_%1").arg(++serial));
        auto rgba = [](const QColor& c) {
            return QStringLiteral("rgba(%1,%2,%3,%4)")
                .arg(c.red())
                .arg(c.green())
                .arg(c.blue())
                .arg(c.alpha());
        };
        // After the class's rules: an id selector outweighs their pseudo-states, as the control's own
        // colours should.
        QString css = skin::sheetFor(kind) +
                      QStringLiteral("%1#%2 {").arg(QLatin1String(styled), widget_->objectName());
        if (look_.bkColor) css += QStringLiteral(" background: %1;").arg(rgba(*look_.bkColor));
        if (look_.textColor) css += QStringLiteral(" color: %1;").arg(rgba(*look_.textColor));
        if (look_.borderSize > 0 && look_.borderColor)
            css +=
                QStringLiteral(" border: %1px solid %2;").arg(look_.borderSize).arg(rgba(*look_.borderColor));
        if (look_.borderRound > 0) css += QStringLiteral(" border-radius: %1px;").arg(look_.borderRound);
        css += QStringLiteral(" }");
        // A new style sheet makes Qt polish the widget again, so an identical one is not set.
        if (widget_->styleSheet() != css) widget_->setStyleSheet(css);
    }
    widget_->update();
}

// The order matters for Container, which makes its deferred children in aboutToShow and announces
// them in shown. Both hooks run for each call with true, even if the control was visible before.
void Control::setVisible(bool visible) {
    visible_ = visible;
    if (visible) aboutToShow();
    if (widget_) widget_->setVisible(visible);
    if (visible) shown();
}

bool Control::isVisible() const {
    // The control's own flag, which can be true while a hidden ancestor keeps the widget off the
    // screen.
    return visible_;
}

void Control::setEnabled(bool enabled) {
    if (widget_) widget_->setEnabled(enabled);
}

bool Control::isEnabled() const {
    return widget_ && widget_->isEnabled();
}

void Control::setBkColor(uint32_t argb) {
    look_.bkColor = argbColor(argb);
    appearanceChanged();
}

uint32_t Control::bkColor() const {
    // 0 stands for no colour as well as for fully transparent black.
    return look_.bkColor ? look_.bkColor->rgba() : 0;
}

void Control::setBkImage(const QString& attribute) {
    bkImageText_ = attribute;
    look_.bkImage = parseImageRef(attribute.toStdString());
    appearanceChanged();
}

void Control::setImage(const QString& attribute) {
    look_.image = parseImageRef(attribute.toStdString());
    appearanceChanged();
}

void Control::setTextColor(uint32_t argb) {
    look_.textColor = argbColor(argb);
    appearanceChanged();
}

void Control::setFont(const QString& role) {
    look_.fontRole = role;
    if (widget_) widget_->setFont(skin::font(role));
    appearanceChanged();
}

QRect Control::pos() const {
    if (!widget_) return {};
    QWidget* top = widget_->window();
    const QPoint origin = widget_ == top ? QPoint(0, 0) : widget_->mapTo(top, QPoint(0, 0));
    return QRect(origin, widget_->size());
}

namespace {
constexpr int kLargestControl = 16384;
}

void Control::setFixedWidth(int w) {
    // Only the upper end is limited. A negative value is kept and means not fixed, which
    // placeChild tests for, and the widget's own limits are then left alone.
    fixedWidth_ = std::min(w, kLargestControl);
    w = fixedWidth_;
    if (widget_ && w >= 0) widget_->setFixedWidth(w);
}

void Control::setFixedHeight(int h) {
    fixedHeight_ = std::min(h, kLargestControl);
    h = fixedHeight_;
    if (widget_ && h >= 0) widget_->setFixedHeight(h);
}

// The nearest non-empty name wins, starting with this control's own, so a container's name holds
// for the controls below it that set none.
QString Control::virtualWnd() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->virtualWnd_.isEmpty()) return c->virtualWnd_;
    return {};
}

bool Control::stretchesByDefault() const {
    return kind_ == QLatin1String("Control") || kind_ == QLatin1String("List") ||
           kind_ == QLatin1String("TabLayout") || kind_ == QLatin1String("ColorPalette") ||
           kind_ == QLatin1String("VerticalLayout") || kind_ == QLatin1String("HorizontalLayout");
}

int Control::stretch() const {
    // A negative stretch_ means unset. An explicit 0 therefore switches off the default of the
    // kinds listed above.
    if (stretch_ >= 0) return stretch_;
    return stretchesByDefault() ? 1 : 0;
}

void Control::setRowState(bool selected, bool hot) {
    if (rowSelected_ == selected && rowHot_ == hot) return;
    rowSelected_ = selected;
    rowHot_ = hot;
    if (widget_) widget_->update();
}

void Control::notify(const QString& type, uintptr_t wParam, intptr_t lParam) {
    // A control without a manager drops its notifications.
    if (manager_) manager_->sendNotify(this, type, wParam, lParam);
}

void Control::linkChild(Control* child) {
    if (child->parent_ == this) return;
    // Leaves the former parent first, so that the control is not listed by two parents.
    if (child->parent_) child->parent_->unlinkChild(child);
    child->parent_ = this;
    children_.push_back(child);
}

void Control::unlinkChild(Control* child) {
    std::erase(children_, child);
    if (child->parent_ == this) child->parent_ = nullptr;
}

bool Control::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && notifiesHover_ && widget_->isEnabled()) {
        if (event->type() == QEvent::Enter)
            notify(QStringLiteral("mouseenter"));
        else if (event->type() == QEvent::Leave)
            notify(QStringLiteral("mouseleave"));
    }
    // Hover is only reported, not consumed: the widget still receives the event.
    return QObject::eventFilter(watched, event);
}

// Sets one attribute from its text form. Numbers and colours that do not parse leave the old
// value, and an unknown name sets nothing. Set stretch, float and pos before the control is
// inserted, because placeChild reads them at that moment and a later change does not move the
// widget.
void Control::applyAttribute(const std::string& name, const std::string& value) {
    const QString v = toQ(value);
    auto ints = [&](size_t n) { return parseInts(value, n); };
    if (name == "name")
        setName(v);
    else if (name == "text")
        setText(v);
    else if (name == "textkey")
        setTextIsKey(parseBool(value, false));
    else if (name == "tooltip")
        setToolTip(v, toolTipIsKey_);
    else if (name == "tooltipkey")
        setToolTip(toolTip_, parseBool(value, false));
    else if (name == "accname")
        setAccessibleKey(v);
    else if (name == "width") {
        if (auto i = ints(1)) setFixedWidth((*i)[0]);
    } else if (name == "height") {
        if (auto i = ints(1)) setFixedHeight((*i)[0]);
    } else if (name == "minwidth") {
        if (auto i = ints(1)) widget_->setMinimumWidth((*i)[0]);
    } else if (name == "maxwidth") {
        if (auto i = ints(1)) widget_->setMaximumWidth((*i)[0]);
    } else if (name == "minheight") {
        if (auto i = ints(1)) widget_->setMinimumHeight((*i)[0]);
    } else if (name == "maxheight") {
        if (auto i = ints(1)) widget_->setMaximumHeight((*i)[0]);
    } else if (name == "stretch") {
        // Clamped, because a negative number would mean unset and bring back the default of the
        // kind.
        if (auto i = ints(1)) stretch_ = std::max(0, (*i)[0]);
    } else if (name == "float")
        float_ = parseBool(value, false);
    else if (name == "pos") {
        // Left, top, width and height, unlike the edge lists used for images.
        if (auto i = ints(4)) floatPos_ = QRect((*i)[0], (*i)[1], (*i)[2], (*i)[3]);
    } else if (name == "visible")
        setVisible(parseBool(value, true));
    else if (name == "enabled")
        setEnabled(parseBool(value, true));
    else if (name == "bkcolor") {
        if (auto c = parseColor(value)) setBkColor(*c);
    } else if (name == "bkimage")
        setBkImage(v);
    else if (name == "image")
        setImage(v);
    else if (name == "textcolor") {
        if (auto c = parseColor(value)) setTextColor(*c);
    } else if (name == "bordercolor") {
        if (auto c = parseColor(value)) look_.borderColor = argbColor(*c);
    } else if (name == "bordersize") {
        if (auto i = ints(1)) look_.borderSize = std::max(0, (*i)[0]);
    } else if (name == "borderround") {
        if (auto i = ints(1)) look_.borderRound = std::max(0, (*i)[0]);
    } else if (name == "font")
        setFont(v);
    else if (name == "class") {
        look_.classes = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        widget_->setProperty("skinClass", look_.classes);
    } else if (name == "align" || name == "valign") {
        // Both attributes share one value, so the half not addressed has to be carried over. Only
        // center depends on the attribute's name: align right followed by valign center gives
        // right-aligned and vertically centred text.
        Qt::Alignment h = look_.align & Qt::AlignHorizontal_Mask;
        Qt::Alignment vert = look_.align & Qt::AlignVertical_Mask;
        if (value == "left")
            h = Qt::AlignLeft;
        else if (value == "right")
            h = Qt::AlignRight;
        else if (value == "center" && name == "align")
            h = Qt::AlignHCenter;
        else if (value == "top")
            vert = Qt::AlignTop;
        else if (value == "bottom")
            vert = Qt::AlignBottom;
        else if (value == "center")
            vert = Qt::AlignVCenter;
        look_.align = h | vert;
    } else if (name == "textpadding") {
        if (auto i = ints(4)) look_.textPadding = QMargins((*i)[0], (*i)[1], (*i)[2], (*i)[3]);
    } else if (name == "wordwrap")
        look_.wordwrap = parseBool(value, false);
    else if (name == "elide")
        look_.elide = parseBool(value, false);
    else if (name == "userdata")
        setUserData(v);
    else if (name == "virtualwnd")
        setVirtualWndName(v);
    // Needed by the branches that write look_ directly, such as the border ones, and after a
    // rename, because the style sheet rule contains the object name.
    appearanceChanged();
}

// ---------------------------------------------------------------------------------------------

SurfaceWidget::SurfaceWidget(QWidget* parent) : QWidget(parent) {}

void SurfaceWidget::setShownText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // Different text can change the size hint, so the layout has to measure this widget again.
    updateGeometry();
    update();
}

QSize SurfaceWidget::sizeHint() const {
    if (layout()) return QWidget::sizeHint();
    if (!drawsText_ || !owner_) return QSize(0, 0);
    const QMargins m = owner_->look().textPadding;
    const QFontMetrics fm(font());
    // Text 200 pixels wide with 5 pixels of padding on the left and right asks for 200 + 10 + 2 =
    // 212; with elide the text counts as 120 and the result is 132.
    const int w =
        owner_->look().elide ? std::min(fm.horizontalAdvance(text_), 120) : fm.horizontalAdvance(text_);
    return QSize(w + m.left() + m.right() + 2, fm.height() + m.top() + m.bottom() + 4);
}

QSize SurfaceWidget::minimumSizeHint() const {
    if (layout()) return QWidget::minimumSizeHint();
    // Elided or wrapped text may be squeezed by the layout; other text insists on its full size,
    // so that it is not cut off.
    if (!drawsText_ || !owner_ || owner_->look().elide || owner_->look().wordwrap) return QSize(0, 0);
    return sizeHint();
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
    if (!owner_) return;
    QPainter p(this);
    const Appearance& look = owner_->look();
    const QString res = ResourceManager::instance().resourcePath();
    // The highlight is painted first, so the row's own background and images lie on top of it, and
    // an opaque bkColor covers it.
    if (owner_->rowSelected() || owner_->rowHot()) {
        QColor fill = owner_->rowSelected() ? skin::accent : skin::raised;
        if (owner_->rowSelected()) fill.setAlpha(60);
        p.fillRect(rect(), fill);
        if (owner_->rowSelected()) p.fillRect(QRect(0, 0, 3, height()), skin::accent);
        Control* list = owner_->parentControl();
        if (owner_->rowSelected() && list && list->widget() && list->widget()->hasFocus()) {
            p.setPen(QPen(skin::text, 1));
            p.setBrush(Qt::NoBrush);
            // One pixel smaller, because drawRect with a one-pixel pen reaches one pixel beyond
            // the rectangle at the right and the bottom.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    paintBackground(p, rect(), look, res);
    paintImage(p, rect(), look.image, res);
    if (!drawsText_ || text_.isEmpty()) return;
    // An explicit colour beats the classes. Among these secondary is tested first, then warning,
    // then accent, so a control with several takes the earliest.
    QColor color = look.textColor.value_or(look.hasClass(QStringLiteral("secondary")) ? skin::secondaryText
                                           : look.hasClass(QStringLiteral("warning")) ? skin::warning
                                           : look.hasClass(QStringLiteral("accent"))  ? skin::accent
                                                                                      : skin::text);
    // Being disabled overrides even an explicit text colour.
    if (!isEnabled()) color = skin::secondaryText;
    p.setPen(color);
    p.setFont(font());
    const QRect r = rect().marginsRemoved(look.textPadding);
    if (look.wordwrap) {
        p.drawText(r, int(look.align) | Qt::TextWordWrap, text_);
    } else {
        // Reached only without wordwrap, so a control with both flags wraps its text and is not
        // elided.
        const QString shown = look.elide ? fontMetrics().elidedText(text_, Qt::ElideRight, r.width()) : text_;
        p.drawText(r, int(look.align) | Qt::TextSingleLine, shown);
    }
}

// ---------------------------------------------------------------------------------------------

Container::Container(const QString& kind, Axis axis, bool scroll)
    : Control(kind,
              scroll ? static_cast<QWidget*>(new QScrollArea) : static_cast<QWidget*>(new SurfaceWidget)),
      axis_(axis) {
    // When scrolling, widget() is the scroll area and content_ an inner surface that holds the
    // layout and paints the look. Otherwise both are the same widget, and the rest of the class
    // can work on content_ in either case.
    if (scroll) {
        scroll_ = static_cast<QScrollArea*>(widget());
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        content_ = new SurfaceWidget;
        content_->setOwner(this);
        scroll_->setWidget(content_);
        skin::plainScrollArea(scroll_);
        if (axis == Axis::Vertical)
            scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        else
            scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The column scrolls to show the control the keyboard moved to, wherever the move came from.
        scroll_->setFocusPolicy(Qt::NoFocus);
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                // Nothing scrolls while a mouse button is held, as a control that takes the focus
                // from a click would otherwise move away under the pointer.
                if (scroll_ && now && content_ && content_->isAncestorOf(now) &&
                    QGuiApplication::mouseButtons() == Qt::NoButton)
                    scroll_->ensureWidgetVisible(now, 8, 8);
            });
        }
    } else {
        content_ = static_cast<SurfaceWidget*>(widget());
        content_->setOwner(this);
    }
    // Only one of stack_ and box_ is created, and the methods below choose their path by testing
    // which it is.
    if (axis == Axis::Stack) {
        stack_ = new QStackedLayout(content_);
        stack_->setContentsMargins(0, 0, 0, 0);
    } else {
        box_ = new QBoxLayout(axis == Axis::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight,
                              content_);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(0);
    }
}

void Container::deferChildren(std::function<void(Container&)> makeChildren) {
    // Replaces a function that has not run yet. Nothing is made at this point.
    deferred_ = std::move(makeChildren);
}

bool Container::makeChildrenNow() {
    if (!deferred_) return false;
    // Taken first: a control made here may show this container again.
    auto make = std::move(deferred_);
    deferred_ = nullptr;
    make(*this);
    return true;
}

// The tab order is refreshed first, so a handler of childrenmade finds that step done. Without a
// manager neither happens.
void Container::announceChildren() {
    if (PaintManager* m = manager()) {
        if (WindowBase* w = m->window()) w->refreshTabOrder();
        m->sendNotify(this, QStringLiteral("childrenmade"));
    }
}

// Makes and announces in one go, without showing the container. A second call finds no function
// left and does nothing.
void Container::makeDeferredChildren() {
    if (makeChildrenNow()) announceChildren();
}

void Container::aboutToShow() {
    // Made before the widget shows, so the first frame has them in place.
    if (makeChildrenNow()) announce_ = true;
}

void Container::shown() {
    if (!announce_) return;
    // Cleared before the announcement, so a handler that shows this container again does not set
    // off a second one.
    announce_ = false;
    announceChildren();
}

void Container::add(Control* child) {
    insertAt(count(), child);
}

void Container::insertAt(int index, Control* child) {
    // An index outside the list goes to the nearest end: -1 inserts first.
    index = std::clamp(index, 0, count());
    // Keep the children's order equal to the layout order: link at the end, then move into place.
    linkChild(child);
    auto& list = mutableChildren();
    std::erase(list, child);
    list.insert(list.begin() + index, child);
    placeChild(child, index);
}

void Container::placeChild(Control* child, int index) {
    QWidget* w = child->widget();
    if (!w) return;
    if (child->isFloat()) {
        // A floating child belongs to the content surface but not to its layout, so it keeps its
        // given rectangle; raising puts it above the siblings already there.
        w->setParent(content_);
        w->setGeometry(child->floatPos());
        w->raise();
    } else if (stack_) {
        // The stack shows its current page and hides the others itself.
        stack_->insertWidget(index, w);
        return;
    } else {
        const bool vertical = axis_ == Axis::Vertical;
        // Width and height are renamed to the direction of the box. In a vertical box a child with
        // a fixed height of 30 and no fixed width gets a Fixed height and a Preferred width.
        const int along = vertical ? child->fixedHeight() : child->fixedWidth();
        const int across = vertical ? child->fixedWidth() : child->fixedHeight();
        const QSizePolicy::Policy alongPolicy =
            along >= 0 ? QSizePolicy::Fixed
                       : (child->stretch() > 0 ? QSizePolicy::Expanding : QSizePolicy::Preferred);
        const QSizePolicy::Policy acrossPolicy = across >= 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred;
        QSizePolicy policy =
            vertical ? QSizePolicy(acrossPolicy, alongPolicy) : QSizePolicy(alongPolicy, acrossPolicy);
        w->setSizePolicy(policy);
        Qt::Alignment a;
        // A child of fixed size across the box is centred; without an alignment the layout lets
        // the child fill that direction.
        if (across >= 0) a = vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
        // Floating siblings are not in the box, so the box index counts only the flowing ones.
        int boxIndex = 0;
        // With the children flowing, floating, flowing and an index of 2, the last one goes to box
        // position 1.
        for (int i = 0; i < index && i < count(); ++i)
            if (!itemAt(i)->isFloat()) ++boxIndex;
        box_->insertWidget(boxIndex, w, child->stretch(), a);
    }
    // Goes straight to the widget, so aboutToShow and shown do not run. A container inserted with
    // deferred children still lacks them after this line.
    w->setVisible(child->isVisible());
}

bool Container::remove(Control* child) {
    // Only a direct child can be removed; null or a control from elsewhere changes nothing.
    if (!child || child->parentControl() != this) return false;
    unlinkChild(child);
    if (QWidget* w = child->widget()) {
        if (box_) box_->removeWidget(w);
        if (stack_) stack_->removeWidget(w);
        w->hide();
        // A notification handler may remove the row that raised it: the widget goes once control
        // is back in the event loop, and is found by nobody meanwhile.
        w->deleteLater();
    }
    child->setName(QString());
    return true;
}

void Container::removeAll() {
    // itemAt yields a direct child, so each remove succeeds, count() falls by one and the loop
    // ends.
    while (count() > 0)
        remove(itemAt(count() - 1));
}

Control* Container::itemAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return children()[static_cast<size_t>(index)];
}

int Container::indexOf(const Control* child) const {
    const auto& list = children();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == child) return static_cast<int>(i);
    return -1;
}

void Container::setPadding(const QMargins& m) {
    if (box_) box_->setContentsMargins(m);
    if (stack_) stack_->setContentsMargins(m);
}

void Container::setChildPadding(int px) {
    // A stack has no spacing to set, so the value is ignored there; a negative one counts as 0.
    if (box_) box_->setSpacing(std::max(0, px));
}

void Container::scrollToEnd() {
    if (!scroll_) return;
    // The bar's maximum is up to date only after the layout has run. Activating it and delivering
    // the waiting layout requests, for the content before the scroll area, lets the end include
    // children added just before this call.
    if (content_->layout()) content_->layout()->activate();
    QCoreApplication::sendPostedEvents(content_, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest);
    if (axis_ == Axis::Vertical)
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    else
        scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->maximum());
}

void Container::ensureVisible(Control* child) {
    if (!scroll_ || !child || !child->widget()) return;
    // The child's geometry must be current before scrolling to it, for example right after it was
    // inserted.
    if (content_->layout()) content_->layout()->activate();
    scroll_->ensureWidgetVisible(child->widget(), 0, 0);
}

void Container::applyAttribute(const std::string& name, const std::string& value) {
    // Padding and spacing belong to the layout, so these branches return without passing the value
    // on to Control.
    if (name == "padding") {
        if (auto i = parseInts(value, 4)) setPadding(QMargins((*i)[0], (*i)[1], (*i)[2], (*i)[3]));
        return;
    }
    if (name == "childpadding") {
        if (auto i = parseInts(value, 1)) setChildPadding((*i)[0]);
        return;
    }
    if (name == "scroll") return; // decided at construction
    Control::applyAttribute(name, value);
}

// Axis::Stack makes the base class create the stack that the methods below use without a null
// check.
TabLayout::TabLayout() : Container(QStringLiteral("TabLayout"), Axis::Stack, false) {}

bool TabLayout::selectItem(int index) {
    if (index < 0 || index >= stack()->count()) return false;
    // The stack shows the page's widget itself, not through Control::setVisible, so this call does
    // not run the page's aboutToShow and shown.
    stack()->setCurrentIndex(index);
    return true;
}

int TabLayout::currentSel() const {
    // Without pages there is no selection, reported as -1.
    return stack()->count() ? stack()->currentIndex() : -1;
}

void TabLayout::applyAttribute(const std::string& name, const std::string& value) {
    if (name == "selectedid") {
        // Only remembered, no page is switched here: selectItem refuses an index that has no page
        // yet.
        if (auto i = parseInts(value, 1)) pendingSelection_ = (*i)[0];
        return;
    }
    Container::applyAttribute(name, value);
}

} // namespace velkaro::ui
