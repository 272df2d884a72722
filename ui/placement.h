// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where popups and windows go on the user's screen. Every menu, dialog and the main window is
// kept inside the usable part of the screen it belongs to (panels and docks excluded), whatever
// its size, scale and the panels' places: a position that already fits is kept as it is.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velkaro::ui {

// A point in the screen's own pixels (what other programs, such as a tray host, give) in the
// program's coordinates, which a scale factor divides.
QPoint fromNativePoint(QPoint native);

// The usable part of the screen that holds `point`, or of the nearest screen when none holds it.
QRect availableArea(QPoint point);
// The same for a rectangle: the screen holding its centre.
QRect availableArea(const QRect& anchor);

enum class AnchorRule {
    MayCover, // a point or a row the popup grows from: touching it is what is wanted
    Avoid,    // a button the popup belongs to: kept visible when there is room elsewhere
};

// `wanted` moved (and, where larger than `area`, shrunk) to lie inside `area`. A popup that passes
// an edge goes to the other side of `anchor` (the rectangle it opens from, on the screen): beside
// it, it flips over to the anchor's other side; above or below it, to the other one; only then is
// it shifted to the edge. With AnchorRule::Avoid, a result that would cover the anchor tries the
// places beside and above or below it first.
QRect placePopup(const QRect& wanted, const QRect& area, const QRect& anchor,
                 AnchorRule rule = AnchorRule::MayCover);

// A top-level window of `frame` (its frame, title strip included) kept on `area`: its title strip
// and its left edge stay on the screen even where the window is larger than the screen.
QRect keepWindowOnScreen(const QRect& frame, const QRect& area);

} // namespace velkaro::ui
