// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin.h"

#include <QApplication>
#include <QPalette>

namespace velkaro::ui::skin {

namespace {
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}
} // namespace

QFont font(const QString& role) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    int px = 13;
    if (role == QLatin1String("caption"))
        px = 11;
    else if (role == QLatin1String("section"))
        px = 16;
    else if (role == QLatin1String("title")) {
        px = 18;
        f.setBold(true);
    }
    f.setPixelSize(px);
    return f;
}

QString styleSheet() {
    QString s = QStringLiteral(R"(
QLineEdit { background: @raised; color: @text; border: 1px solid @border; border-radius: 6px;
            padding: 0 6px; selection-background-color: @accent; selection-color: @bg; }
QLineEdit:focus { border-color: @accent; }
QLineEdit:disabled { color: @secondary; background: @panel; }
QComboBox { background: @raised; color: @text; border: 1px solid @border; border-radius: 6px; padding: 0 8px; }
QComboBox:focus, QComboBox:on { border-color: @accent; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox QAbstractItemView { background: @panel; color: @text; border: 1px solid @border;
                              selection-background-color: @accent; selection-color: @bg; outline: 0; }
QSlider { min-height: 18px; }
QSlider::groove:horizontal { height: 4px; background: @raised; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal { background: @text; border: 2px solid @accent; width: 10px; height: 10px;
                             margin: -5px 0; border-radius: 7px; }
QSlider::handle:horizontal:disabled { border-color: @border; }
QSlider::sub-page:horizontal:disabled { background: @border; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: @border; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QToolTip { background: @panel; color: @text; border: 1px solid @border; padding: 4px; }
)");
    s.replace(QLatin1String("@raised"), hex(raised));
    s.replace(QLatin1String("@panel"), hex(panel));
    s.replace(QLatin1String("@border"), hex(border));
    s.replace(QLatin1String("@text"), hex(text));
    s.replace(QLatin1String("@secondary"), hex(secondaryText));
    s.replace(QLatin1String("@accent"), hex(accent));
    s.replace(QLatin1String("@bg"), hex(background));
    return s;
}

void apply(QApplication& app) {
    app.setFont(font(QStringLiteral("body")));
    QPalette p = app.palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, raised);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::ToolTipBase, panel);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondaryText);
    app.setPalette(p);
    app.setStyleSheet(styleSheet());
}

} // namespace velkaro::ui::skin
