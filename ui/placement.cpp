// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <climits>

namespace velkaro::ui {

namespace {

QScreen* screenNearest(QPoint point) {
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    QScreen* best = QGuiApplication::primaryScreen();
    long long bestDistance = LLONG_MAX;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const long long dx = point.x() < g.left() ? g.left() - point.x() : std::max(0, point.x() - g.right());
        const long long dy = point.y() < g.top() ? g.top() - point.y() : std::max(0, point.y() - g.bottom());
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = s;
        }
    }
    return best;
}

// Shifts r into area along one axis (r no larger than area there).
QRect clampInto(QRect r, const QRect& area) {
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

} // namespace

QPoint fromNativePoint(QPoint native) {
    // The screen whose native area holds the point: its logical origin plus the scaled offset.
    for (QScreen* s : QGuiApplication::screens()) {
        const qreal ratio = s->devicePixelRatio();
        const QRect g = s->geometry();
        const QRect nativeArea(QPoint(qRound(g.x() * ratio), qRound(g.y() * ratio)),
                               QSize(qRound(g.width() * ratio), qRound(g.height() * ratio)));
        if (nativeArea.contains(native))
            return g.topLeft() + QPoint(qRound((native.x() - nativeArea.x()) / ratio),
                                        qRound((native.y() - nativeArea.y()) / ratio));
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    return QPoint(qRound(native.x() / ratio), qRound(native.y() / ratio));
}

QRect availableArea(QPoint point) {
    if (QScreen* s = screenNearest(point)) return s->availableGeometry();
    return QRect(0, 0, 1920, 1080);
}

QRect availableArea(const QRect& anchor) {
    return availableArea(anchor.center());
}

QRect placePopup(const QRect& wanted, const QRect& area, const QRect& anchor, AnchorRule rule) {
    if (area.isEmpty() || area.contains(wanted)) return wanted;
    QRect r = wanted;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));

    // Across: a popup right of the anchor goes to its left; one overlapping it aligns with its edge.
    if (r.right() > area.right())
        r.moveRight(r.left() > anchor.right() ? anchor.left() - 1 : std::min(area.right(), anchor.right()));
    else if (r.left() < area.left())
        r.moveLeft(r.right() < anchor.left() ? anchor.right() + 1 : std::max(area.left(), anchor.left()));
    // Down: a popup below the anchor goes above it; one beside it ends where the anchor ends.
    if (r.bottom() > area.bottom())
        r.moveBottom(r.top() > anchor.bottom() ? anchor.top() - 1 : std::min(area.bottom(), anchor.bottom()));
    else if (r.top() < area.top())
        r.moveTop(r.bottom() < anchor.top() ? anchor.bottom() + 1 : std::max(area.top(), anchor.top()));
    r = clampInto(r, area);

    if (rule == AnchorRule::Avoid && r.intersects(anchor)) {
        // Below, above, right and left of the anchor, each pushed along its edge into the area.
        const std::array<QRect, 4> sides = {
            QRect(QPoint(r.left(), anchor.bottom() + 1), r.size()),
            QRect(QPoint(r.left(), anchor.top() - r.height()), r.size()),
            QRect(QPoint(anchor.right() + 1, r.top()), r.size()),
            QRect(QPoint(anchor.left() - r.width(), r.top()), r.size()),
        };
        for (size_t i = 0; i < sides.size(); ++i) {
            QRect c = sides[i];
            // Only the free axis may move; the one that keeps it off the anchor stays.
            if (i < 2) {
                c.moveLeft(std::clamp(c.left(), area.left(), area.right() - c.width() + 1));
            } else {
                c.moveTop(std::clamp(c.top(), area.top(), area.bottom() - c.height() + 1));
            }
            if (area.contains(c) && !c.intersects(anchor)) return c;
        }
    }
    return r;
}

QRect keepWindowOnScreen(const QRect& frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    QRect r = frame;
    // Larger than the screen: its top-left corner (title strip, and the window's own buttons as
    // far as they fit) stays on it; the rest runs past the right and bottom edges.
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

} // namespace velkaro::ui
