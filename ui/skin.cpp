// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>

namespace velkaro::ui::skin {

namespace {

// Brings the skin's colours to Qt's own widgets by two routes. apply sets the font, palette and
// proxy style of the whole application, which also covers tooltips; style sheets serve single
// widgets and Qt-built windows. The rule texts below name colours with an @ word, and withColours
// swaps each for its hex value. sheetFor hands out sheets finished once and shared, while
// styleSheet joins all the rules anew on each call.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

QFont font(const QString& role) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Steers Qt to another sans-serif family where the named one is not installed.
    f.setStyleHint(QFont::SansSerif);
    // "body" has no branch of its own: it gets this size like any unknown role.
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

namespace {

// Plain text replacement with no notion of word ends: a new name must not begin with one of these,
// or it is cut short. "@accentDark", for example, would become "#2ec4b6Dark".
QString withColours(QString s) {
    s.replace(QLatin1String("@raised"), hex(raised));
    s.replace(QLatin1String("@panel"), hex(panel));
    s.replace(QLatin1String("@border"), hex(border));
    s.replace(QLatin1String("@text"), hex(text));
    s.replace(QLatin1String("@secondary"), hex(secondaryText));
    s.replace(QLatin1String("@accent"), hex(accent));
    s.replace(QLatin1String("@bg"), hex(background));
    return s;
}

const char* const kLineEditRules = R"(
QLineEdit { background: @raised; color: @text; border: 1px solid @border; border-radius: 6px;
            padding: 0 6px; selection-background-color: @accent; selection-color: @bg; }
QLineEdit:focus { border-color: @accent; }
QLineEdit:disabled { color: @secondary; background: @panel; }
)";
const char* const kComboRules = R"(
QComboBox { background: @raised; color: @text; border: 1px solid @border; border-radius: 6px; padding: 0 8px; }
QComboBox:focus, QComboBox:on { border-color: @accent; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView { background: @panel; color: @text; border: 1px solid @border;
                              selection-background-color: @accent; selection-color: @bg; outline: 0; }
)";
// The handle's numbers belong together: 10 px plus a 2 px border on both sides is 14 px across,
// the -5 px margins let it stand out of the 4 px groove (4 + 5 + 5 = 14), and radius 7 is half of
// it, which makes it round. The 18 px minimum height leaves 2 px above and below.
const char* const kSliderRules = R"(
QSlider { min-height: 18px; }
QSlider::groove:horizontal { height: 4px; background: @raised; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal { background: @text; border: 2px solid @accent; width: 10px; height: 10px;
                             margin: -5px 0; border-radius: 7px; }
QSlider::handle:horizontal:disabled { border-color: @border; }
QSlider::sub-page:horizontal:disabled { background: @border; }
)";
// The two child steps reach the viewport and the content widget in it, and no deeper, so widgets
// inside the content keep their own backgrounds.
const char* const kScrollAreaRules = R"(
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
)";
// Radius 4 is half the 8 px thickness, giving round ends, and the 24 px minimum keeps the handle
// large enough to grab when the content is long. The zero-sized line parts remove the arrow
// buttons.
const char* const kScrollBarRules = R"(
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: @border; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";
const char* const kToolTipRules = R"(
QToolTip { background: @panel; color: @text; border: 1px solid @border; padding: 4px; }
)";

// Tooltips without an application style sheet: the skin's frame and padding.
class SkinStyle : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelTipLabel) {
            painter->save();
            painter->setPen(QPen(border, 1));
            painter->setBrush(panel);
            // With a 1 px pen drawRect covers one pixel more than the rectangle each way, so a 100
            // x 30 tip is drawn as 99 x 29 to keep its right and bottom lines inside.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Stands in for the 4 px padding of kToolTipRules, which applies only where that sheet is
        // set.
        if (metric == PM_ToolTipLabelFrameWidth) return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

const QString& sheetFor(SheetKind kind) {
    // The first call builds all four sheets, whatever kind it asks for; being static, they keep
    // the returned references valid.
    static const QString lineEdit = withColours(QString::fromLatin1(kLineEditRules));
    // A combo's drop-down list has scroll bars of its own, which take their look from the combo's
    // sheet.
    static const QString combo =
        withColours(QString::fromLatin1(kComboRules) + QLatin1String(kScrollBarRules));
    static const QString slider = withColours(QString::fromLatin1(kSliderRules));
    static const QString scrollBar = withColours(QString::fromLatin1(kScrollBarRules));
    switch (kind) {
    case SheetKind::LineEdit:
        return lineEdit;
    case SheetKind::Combo:
        return combo;
    case SheetKind::Slider:
        return slider;
    case SheetKind::ScrollBar:
        return scrollBar;
    }
    // Only a value outside the enum gets here; a reference still has to be returned.
    return lineEdit;
}

QString styleSheet() {
    return withColours(QString::fromLatin1(kLineEditRules) + QLatin1String(kComboRules) +
                       QLatin1String(kSliderRules) + QLatin1String(kScrollAreaRules) +
                       QLatin1String(kScrollBarRules) + QLatin1String(kToolTipRules));
}

void plainScrollArea(QScrollArea* area) {
    // The box it stands in shows through, as in a plain container.
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this fill on, so call plainScrollArea after the content is set;
    // content set later would paint its own background.
    if (QWidget* content = area->widget()) content->setAutoFillBackground(false);
    area->verticalScrollBar()->setStyleSheet(sheetFor(SheetKind::ScrollBar));
    area->horizontalScrollBar()->setStyleSheet(sheetFor(SheetKind::ScrollBar));
}

void apply(QApplication& app) {
    app.setFont(font(QStringLiteral("body")));
    // Starts from the current palette, so roles not named below keep their colours. setColor
    // without a group writes the active, inactive and disabled groups alike, so the palette does
    // not dim the text of disabled widgets.
    QPalette p = app.palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, raised);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    // Dark on the bright accent, the same pair as the selection colours in the sheets.
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::ToolTipBase, panel);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondaryText);
    app.setPalette(p);
    // No application style sheet: with one, Qt would style every widget through it, the layer's own
    // drawn controls too (a tenth of the start and megabytes of rule caches). Qt's own widgets take
    // the sheet of their class (sheetFor) instead.
    app.setStyle(new SkinStyle);
}

} // namespace velkaro::ui::skin
