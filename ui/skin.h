// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours, type and style sheets of the skin. Controls drawn by the layer itself take their
// colours from here; Qt's own widgets (edits, combos, sliders, scroll bars) the style sheet of their
// class, set on each of them.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QScrollArea;

namespace velkaro::ui::skin {

inline const QColor background{0x16, 0x18, 0x1D};
inline const QColor panel{0x1F, 0x22, 0x29};
inline const QColor raised{0x2A, 0x2E, 0x37};
inline const QColor border{0x34, 0x39, 0x45};
inline const QColor text{0xE6, 0xE8, 0xEC};
inline const QColor secondaryText{0x9A, 0xA1, 0xAD};
inline const QColor accent{0x2E, 0xC4, 0xB6};
inline const QColor warning{0xE5, 0x48, 0x4D};

inline constexpr int cornerRadius = 6;

// "body" 13 px, "caption" 11 px, "section" 16 px, "title" 18 px bold; unknown names give body.
QFont font(const QString& role);
enum class SheetKind { LineEdit, Combo, Slider, ScrollBar };
// The rules of one kind of Qt widget, with the skin's colours; a widget's own rules go after them.
const QString& sheetFor(SheetKind kind);
// Every rule, for a window built by Qt itself (the file dialogs).
QString styleSheet();
// A scroll area of the layer: no frame, its container showing through, the skin's scroll bars.
void plainScrollArea(QScrollArea* area);
// Sets the font, palette and style (the skin's tooltips) of the application.
void apply(QApplication& app);

} // namespace velkaro::ui::skin
