// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/control_widgets.h"

#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velkaro::ui {

namespace {

// Draws three custom widgets and passes their input on to the controls that own them. The widgets
// hold little state: painting reads the owner's appearance, value or selection afresh and draws
// nothing without an owner. Button keys go to the owner first and to Qt's button handling if it
// declines them, while a separate flag remembers whether focus came by keyboard, which decides if
// the focus ring shows. The palette turns a press, drag and release into calls on its owner, which
// holds the picked colour that the next paint reads back.
QString resources() {
    return ResourceManager::instance().resourcePath();
}

} // namespace

ButtonWidget::ButtonWidget(QWidget* parent) : QAbstractButton(parent) {
    // Qt then repaints the widget when the pointer enters or leaves it, which the colours taken
    // from underMouse() in painting depend on.
    setAttribute(Qt::WA_Hover);
}

void ButtonWidget::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    update();
}

void ButtonWidget::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    update();
}

// The owner sees the key before Qt does, and a key it handles goes no further. Auto-repeats and
// keys for a disabled button skip the owner, so a held key reaches handleKey once. The cast gives
// null for a missing owner or one that is no Button, and the key then takes Qt's normal path.
void ButtonWidget::keyPressEvent(QKeyEvent* e) {
    if (auto* b = qobject_cast<Button*>(owner_);
        b && isEnabled() && !e->isAutoRepeat() && b->handleKey(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// The flag is set here as well as in focusInEvent because setFocus sends no focus event to a
// widget that already has the focus; the ring then appears through update() alone.
void ButtonWidget::takeKeyboardFocus() {
    keyboardFocus_ = true;
    setFocus(Qt::OtherFocusReason);
    update();
}

void ButtonWidget::keyReleaseEvent(QKeyEvent* e) {
    // Space clicks on its release: count that click as the keyboard's.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && isDown()) {
        // The button is released before the click runs, so code reached from the click finds it
        // up. Returning without the base handler matters: QAbstractButton would click on this
        // release too, and one press of Space would count twice.
        setDown(false);
        keyboardClick();
        e->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(e);
}

// Any reason other than the mouse, such as Tab, a shortcut or setFocus from code, counts as the
// keyboard and brings the ring.
void ButtonWidget::focusInEvent(QFocusEvent* e) {
    // The window coming back keeps the kind of focus it had.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        keyboardFocus_ = e->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(e);
    update();
}

// Losing focus to another window or to a popup keeps the flag, so the matching focusInEvent finds
// it unchanged and the ring returns as it was.
void ButtonWidget::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(e);
    update();
}

QSize ButtonWidget::sizeHint() const {
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    int w = textWidth + 24;
    // An icon alone takes 8 off the 24 of side room, an icon with text adds 8 for the gap: a 16 px
    // icon gives 24 + 16 - 8 = 32, and with 40 px of text 64 + 16 + 8 = 88.
    if (!icon.empty()) w += iconSize.width() + (text().isEmpty() ? -8 : 8);
    // Check boxes replace the width worked out above. The room added to the text must cover what
    // paintEvent takes off its rectangle for the mark: 42 against 40 for a switch, 28 against 24
    // for a chevron, 26 against 24 for a box.
    if (auto* c = qobject_cast<CheckBox*>(owner_)) {
        if (c->style() == QLatin1String("switch"))
            w = textWidth + 30 + 12;
        else if (c->style() == QLatin1String("chevron"))
            w = textWidth + 28;
        else
            w = textWidth + 16 + 10;
    }
    return {w, std::max(28, fm.height() + 10)};
}

// Far below sizeHint, so a layout may squeeze the button; paintEvent elides the text to what is
// left.
QSize ButtonWidget::minimumSizeHint() const {
    return {16, 16};
}

// Draws the mark alone; paintEvent draws the background before it and the text after it, keeping
// the text off the strip used here.
void ButtonWidget::paintCheck(QPainter& p, bool checked, const QString& style) {
    const QRect r = rect();
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (style == QLatin1String("switch")) {
        const QRectF track(1, (r.height() - 16) / 2.0, 30, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(checked && enabled ? skin::accent : skin::border);
        p.drawRoundedRect(track, 8, 8);
        p.setBrush(enabled ? skin::text : skin::secondaryText);
        // The 12 px knob keeps 2 px from the track's ends. The track runs from 1 to 31, so the
        // knob covers 17 to 29 when on and 3 to 15 when off. A disabled switch has the same track
        // colour in both states, and the knob's place tells them apart.
        const qreal knobX = checked ? track.right() - 14 : track.left() + 2;
        p.drawEllipse(QRectF(knobX, track.top() + 2, 12, 12));
    } else if (style == QLatin1String("chevron")) {
        const qreal cx = r.width() - 12, cy = r.height() / 2.0;
        QPainterPath path;
        // Points down when checked and right when not, as for an opened and a closed section.
        if (checked) {
            path.moveTo(cx - 5, cy - 2);
            path.lineTo(cx, cy + 3);
            path.lineTo(cx + 5, cy - 2);
        } else {
            path.moveTo(cx - 2, cy - 5);
            path.lineTo(cx + 3, cy);
            path.lineTo(cx - 2, cy + 5);
        }
        p.setPen(QPen(underMouse() ? skin::accent : skin::secondaryText, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        // The half pixels put the 1 px outline on whole pixels: in a 28 px high widget the box
        // starts at 1.5, 6.5.
        const QRectF box(1.5, (r.height() - 16) / 2.0 + 0.5, 15, 15);
        p.setPen(QPen(checked && enabled ? skin::accent : skin::border, 1));
        p.setBrush(checked && enabled ? skin::accent : skin::raised);
        p.drawRoundedRect(box, 3, 3);
        if (checked) {
            QPainterPath tick;
            tick.moveTo(box.left() + 3.5, box.center().y());
            tick.lineTo(box.left() + 6.5, box.bottom() - 4);
            tick.lineTo(box.right() - 3.5, box.top() + 4);
            p.setPen(QPen(skin::background, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
}

void ButtonWidget::paintEvent(QPaintEvent*) {
    if (!owner_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance& look = owner_->look();
    const QRect r = rect();
    const bool enabled = isEnabled();
    const bool hot = enabled && underMouse();
    const bool down = isDown();
    auto* option = qobject_cast<Option*>(owner_);
    auto* check = qobject_cast<CheckBox*>(owner_);
    const bool selected = option && option->isSelected();
    const bool accentClass = look.hasClass(QStringLiteral("accent"));
    const bool iconClass =
        (look.hasClass(QStringLiteral("icon")) && !look.hasClass(QStringLiteral("raised"))) ||
        look.hasClass(QStringLiteral("callout"));
    const bool segmented = look.hasClass(QStringLiteral("segmented"));
    // A corner radius of 0 counts as not set and gives the skin's radius.
    const int radius = look.borderRound > 0 ? look.borderRound : skin::cornerRadius;

    QColor textColor = look.textColor.value_or(skin::text);
    QRect textRect = r.marginsRemoved(look.textPadding);

    if (check) {
        paintBackground(p, r, look, resources());
        const QString style = check->style();
        paintCheck(p, check->isChecked(), style);
        if (style == QLatin1String("switch"))
            textRect.setLeft(textRect.left() + 40);
        else if (style == QLatin1String("chevron"))
            textRect.setRight(textRect.right() - 24);
        else
            textRect.setLeft(textRect.left() + 24);
        if (style == QLatin1String("chevron") && !look.textColor) textColor = hot ? skin::accent : skin::text;
    } else {
        QColor face;
        QColor edge = skin::border;
        // The first match wins: a colour from the layout, then the accent class, the icon look, a
        // selected segment, and last the plain raised face. The steps after this chain adjust its
        // result, so their order matters. A text colour from the layout survives them all except
        // the disabled state.
        if (look.bkColor) {
            face = *look.bkColor;
            edge = hot ? skin::accent : skin::border;
        } else if (accentClass) {
            face = skin::accent;
            edge = face;
            if (!look.textColor) textColor = skin::background;
        } else if (iconClass) {
            face = hot ? skin::raised : QColor(Qt::transparent);
            edge = Qt::transparent;
        } else if (segmented && selected) {
            face = skin::accent;
            edge = skin::accent;
            if (!look.textColor) textColor = skin::background;
        } else {
            face = skin::raised;
        }
        if (selected && !segmented && !look.bkColor) {
            edge = skin::accent;
            if (!look.textColor) textColor = skin::accent;
        }
        // Read-only buttons get a flat face and plain edge, and being first in this chain they
        // also miss the hover lightening. Icon buttons and those with their own colour miss it
        // too, since they already showed hover through face or edge above.
        if (look.hasClass(QStringLiteral("readonly"))) {
            face = look.bkColor.value_or(skin::panel);
            edge = skin::border;
        } else if (hot && !iconClass && !look.bkColor) {
            face = face.lighter(115);
        }
        if (down) face = face.darker(115);
        // Comes last so that the disabled look overrides class, selection and press.
        if (!enabled) {
            face = look.bkColor.value_or(skin::panel);
            textColor = skin::secondaryText;
        }
        // A background image without a colour stands in for the face, so neither face nor edge is
        // drawn under it. With both set, the colour lies beneath the image.
        if (look.bkImage.empty() || look.bkColor) {
            p.setPen(edge.alpha() ? QPen(edge, 1) : Qt::NoPen);
            p.setBrush(face);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        // Works on a copy, since look belongs to the owner. Colour and border are cleared because
        // the face is already drawn, and paintBackground would otherwise paint them again over it.
        // The selected image wins over the hover image.
        Appearance images = look;
        images.bkColor.reset();
        images.borderSize = 0;
        if (selected && !selectedImage.empty())
            images.bkImage = selectedImage;
        else if (hot && !hotImage.empty())
            images.bkImage = hotImage;
        paintBackground(p, r, images, resources());
        paintImage(p, r, look.image, resources());
    }

    if (!icon.empty()) {
        QRect iconRect(QPoint(0, 0), iconSize);
        if (text().isEmpty()) {
            iconRect.moveCenter(r.center());
        } else {
            // The text rectangle starts after the icon. With no padding, a 16 px icon covers 8 to
            // 23 and the text rectangle begins at 29.
            iconRect.moveTop((r.height() - iconSize.height()) / 2);
            iconRect.moveLeft(textRect.left() + 8);
            textRect.setLeft(iconRect.right() + 6);
        }
        ImageRef plain = icon;
        paintImage(p, iconRect, plain, resources());
    }

    if (!text().isEmpty()) {
        p.setPen(enabled ? textColor : skin::secondaryText);
        p.setFont(font());
        Qt::Alignment align = look.align;
        // Centred text next to an icon is drawn from the left instead, so it stays beside the icon
        // rather than floating in the remaining room. The vertical alignment bits are kept.
        if (!check && !icon.empty() && (align & Qt::AlignHCenter))
            align = (align & ~Qt::AlignHCenter) | Qt::AlignLeft;
        // Elided to the rectangle it is drawn in, so a long text never runs over the edge.
        const QRect drawn = textRect.adjusted(check ? 0 : 4, 0, check ? 0 : -4, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, drawn.width()));
        p.drawText(drawn, int(align) | Qt::TextSingleLine, shown);
    }

    if (hasFocus() && keyboardFocus_) {
        // Light on any face, the accent ones too.
        p.setPen(QPen(skin::text, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    }
}

// ---------------------------------------------------------------------------------------------

void ProgressWidget::paintEvent(QPaintEvent*) {
    if (!owner_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, rect(), owner_->look(), resources());
    // At least 1, so an empty range does not divide by zero. The fraction is not clamped here and
    // relies on the value lying within the range: 50 in 0 to 200 gives 0.25.
    const int span = std::max(1, owner_->maxValue() - owner_->minValue());
    const qreal fraction = qreal(owner_->value() - owner_->minValue()) / span;
    const QColor fill = owner_->look().hasClass(QStringLiteral("warning")) ? skin::warning : skin::accent;
    if (owner_->isRing()) {
        const int d = std::min(width(), height()) - 4;
        const QRectF ring((width() - d) / 2.0, (height() - d) / 2.0, d, d);
        const qreal pen = std::max(2.0, d / 8.0);
        p.setPen(QPen(skin::raised, pen, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, 0, 360 * 16);
        p.setPen(QPen(fill, pen, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 90 * 16 is twelve o'clock, and the minus sign fills clockwise: 0.25 gives -1440, a
        // quarter turn.
        p.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
    } else {
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::min(track.height() / 2, 3.0);
        p.setPen(Qt::NoPen);
        p.setBrush(skin::raised);
        p.drawRoundedRect(track, radius, radius);
        if (fraction > 0) {
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()),
                              radius, radius);
        }
    }
}

// ---------------------------------------------------------------------------------------------

void PaletteWidget::paintEvent(QPaintEvent*) {
    if (!owner_) return;
    QPainter p(this);
    const int bar = owner_->barHeight();
    // The field takes what the brightness bar and a 4 px gap leave. The minimum of 1 here and for
    // the width keeps the image valid and the divisions below defined in a tiny widget.
    const int fieldHeight = std::max(1, height() - bar - 4);
    const int w = std::max(1, width());
    QImage field(w, fieldHeight, QImage::Format_RGB32);
    for (int y = 0; y < fieldHeight; ++y) {
        const int s = std::clamp(255 - y * 255 / fieldHeight, 0, 255);
        // The cast to QRgb holds because Format_RGB32 stores 32 bits per pixel; another format
        // would need another way of writing. Hue runs left to right and saturation falls from 255
        // at the top, both at full brightness, since the bar shows that part.
        auto* line = reinterpret_cast<QRgb*>(field.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = QColor::fromHsv(std::clamp(x * 359 / w, 0, 359), s, 255).rgb();
    }
    p.drawImage(0, 0, field);
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, QColor::fromHsv(owner_->hue(), owner_->saturation(), 255));
    const QRect barRect(0, fieldHeight + 4, w, bar);
    p.fillRect(barRect, gradient);
    p.setRenderHint(QPainter::Antialiasing);
    // The rings stay inside the field, also for colours on its edges (full saturation, red).
    const qreal ring = 7.5;
    // The inverse of the field's mapping, from colour back to a point. The outer circle reaches 7
    // px from its centre, hence the 7.5 margin. The inner std::max keeps the upper bound from
    // dropping below the lower one, which std::clamp does not allow.
    const QPointF mark(std::clamp(owner_->hue() * (w - 1) / 359.0, ring, std::max(ring, w - 1 - ring)),
                       std::clamp((255 - owner_->saturation()) * (fieldHeight - 1) / 255.0, ring,
                                  std::max(ring, fieldHeight - 1 - ring)));
    // A white ring inside a black one stays visible on light and dark colours alike.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark, 5, 5);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(mark, 6.5, 6.5);
    const qreal bx = std::clamp(owner_->brightness() * (w - 1) / 255.0, 2.0, std::max(2.0, w - 3.0));
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(QRectF(bx - 2, barRect.top() - 1, 4, bar + 2));
}

void PaletteWidget::mousePressEvent(QMouseEvent* e) {
    if (!owner_ || e->button() != Qt::LeftButton) return;
    // Set before pickAt and left alone by the move and release handlers here, so a drag keeps the
    // part it began in. With a height of 120 and a bar of 16, a y above 100 counts as the bar, the
    // gap included.
    owner_->draggingBar_ = e->position().y() > height() - owner_->barHeight() - 4;
    owner_->pickAt(e->position().toPoint(), false);
}

void PaletteWidget::mouseMoveEvent(QMouseEvent* e) {
    // Moves test buttons(), the buttons held down, because button() is empty for a move event.
    if (owner_ && (e->buttons() & Qt::LeftButton)) owner_->pickAt(e->position().toPoint(), false);
}

void PaletteWidget::mouseReleaseEvent(QMouseEvent* e) {
    // Passes true where press and move pass false, marking the end of the drag. The released
    // button is no longer in buttons(), so button() is tested.
    if (owner_ && e->button() == Qt::LeftButton) owner_->pickAt(e->position().toPoint(), true);
}

} // namespace velkaro::ui
