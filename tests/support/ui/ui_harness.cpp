// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ui/ui_harness.h"

#include "support/test_paths.h"
#include "ui/control_widgets.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/menu_window.h"
#include "ui/skin.h"
#include "ui/ui_timers.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTest>

namespace velkaro::ui::testing {

namespace {

bool usable(Control* c) {
    return c && c->widget() && c->widget()->isVisible() && c->widget()->isEnabled();
}

QPoint centre(QWidget* w) {
    return QPoint(w->width() / 2, w->height() / 2);
}

void activate(QWidget* w) {
    if (!w) return;
    QWidget* top = w->window();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    processEvents();
}

} // namespace

QApplication& application() {
    static int argc = 1;
    static char name[] = "velkaro-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Run straight from a shell, the tests still need no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        skin::apply(*a);
        return a;
    }();
    return *app;
}

void parkCursor() {
    QCursor::setPos(-10000, -10000);
    processEvents();
}

void processEvents() {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
void makeParts(Control* c) {
    if (c == nullptr) return;
    if (auto* container = qobject_cast<Container*>(c)) container->makeDeferredChildren();
    for (Control* child : c->children())
        makeParts(child);
}
} // namespace

void makeEveryPart(WindowBase& window) {
    makeParts(window.manager().root());
    processEvents();
}

bool click(Control* c) {
    if (!usable(c)) return false;
    if (!qobject_cast<Button*>(c)) return false;
    QTest::mouseClick(c->widget(), Qt::LeftButton, Qt::NoModifier, centre(c->widget()));
    return true;
}

bool click(WindowBase& window, const QString& name) {
    return click(window.findControl(name));
}

bool selectListItem(WindowBase& window, const QString& listName, int row) {
    auto* list = window.find<List>(listName);
    if (!usable(list)) return false;
    Control* r = list->itemAt(row);
    if (!r || !r->widget()) return false;
    list->ensureVisible(row);
    QTest::mouseClick(r->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, r->widget()->height() / 2));
    return true;
}

bool selectComboItem(WindowBase& window, const QString& comboName, int item) {
    auto* combo = window.find<Combo>(comboName);
    if (!usable(combo) || item < 0 || item >= combo->count()) return false;
    // What the drop-down does when the user picks a row.
    combo->combo()->setCurrentIndex(item);
    emit combo->combo()->activated(item);
    return true;
}

bool moveSlider(WindowBase& window, const QString& name, int value) {
    auto* slider = window.find<Slider>(name);
    if (!usable(slider)) return false;
    QSlider* s = slider->slider();
    s->setSliderDown(true);
    s->setSliderPosition(value);
    s->setSliderDown(false);
    return true;
}

bool focus(WindowBase& window, const QString& name) {
    Control* c = window.findControl(name);
    if (!usable(c)) return false;
    QWidget* w = c->widget();
    activate(w);
    w->setFocus(Qt::MouseFocusReason);
    processEvents();
    if (!w->hasFocus()) {
        // Without an active window Qt keeps focus events back; deliver what the platform would.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(w, &in);
    }
    return true;
}

void leaveFocus(WindowBase& window) {
    QWidget* host = window.nativeWindow();
    if (!host) return;
    QWidget* current = QApplication::focusWidget();
    if (current && current->window() == host) {
        current->clearFocus();
        processEvents();
        if (current->hasFocus()) {
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(current, &out);
        }
    }
}

bool typeInto(WindowBase& window, const QString& editName, const QString& text, bool clearFirst) {
    auto* edit = window.find<Edit>(editName);
    if (!usable(edit) || edit->lineEdit()->isReadOnly()) return false;
    focus(window, editName);
    QLineEdit* line = edit->lineEdit();
    if (clearFirst) {
        line->selectAll();
        if (!line->text().isEmpty()) QTest::keyClick(line, Qt::Key_Backspace);
    }
    QTest::keyClicks(line, text);
    return true;
}

bool pressReturn(WindowBase& window, const QString& editName) {
    auto* edit = window.find<Edit>(editName);
    if (!usable(edit)) return false;
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    return true;
}

bool pressKey(WindowBase& window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* host = window.nativeWindow();
    if (!host) return false;
    QWidget* target = host->focusWidget();
    QTest::keyClick(target ? target : host, Qt::Key(key), modifiers);
    processEvents();
    return true;
}

bool hover(WindowBase& window, const QString& name, bool enter) {
    Control* c = window.findControl(name);
    if (!usable(c)) return false;
    QWidget* w = c->widget();
    if (enter) {
        QEnterEvent e(QPointF(centre(w)), QPointF(w->mapToGlobal(centre(w))),
                      QPointF(w->mapToGlobal(centre(w))));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    return true;
}

bool dragPalette(WindowBase& window, const QString& name, QPoint p, bool release) {
    auto* palette = window.find<ColorPalette>(name);
    if (!usable(palette)) return false;
    QTest::mousePress(palette->widget(), Qt::LeftButton, Qt::NoModifier, p);
    if (release) QTest::mouseRelease(palette->widget(), Qt::LeftButton, Qt::NoModifier, p);
    return true;
}

bool clickMenuItem(MenuWindow& menu, const QString& name) {
    for (MenuWindow* m = &menu; m; m = m->submenu()) {
        QWidget* popup = m->widget();
        if (!popup || !popup->isVisible()) continue;
        int top = kMenuFrame;
        for (const auto& row : m->rows()) {
            if (!row.visible) continue;
            if (row.kind == MenuWindow::Row::Kind::Item && row.name == name && row.enabled) {
                const QPoint at(popup->width() / 2, top + kMenuRowHeight / 2);
                QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, at);
                return true;
            }
            top += kMenuRowHeight;
        }
    }
    return false;
}

namespace {
void collectClipped(Control* c, QStringList& out) {
    if (!c || !c->widget() || !c->widget()->isVisible()) return;
    for (Control* child : c->children())
        collectClipped(child, out);
    const QString shown = c->shownText();
    if (shown.isEmpty() || c->look().elide) return;
    const bool button = qobject_cast<Button*>(c) != nullptr;
    if (!button && !qobject_cast<Label*>(c)) return;
    const QMargins pad = c->look().textPadding;
    int room = c->widget()->width() - pad.left() - pad.right();
    if (c->look().wordwrap) {
        // A wrapped text must fit its height: every line, the last one too, within the row.
        const QRect lines =
            QFontMetrics(c->widget()->font())
                .boundingRect(QRect(0, 0, std::max(1, room), 100000), Qt::TextWordWrap, shown);
        if (lines.width() > room || lines.height() > c->widget()->height() - pad.top() - pad.bottom())
            out << (c->name().isEmpty() ? QStringLiteral("\"") + shown + QStringLiteral("\"") : c->name());
        return;
    }
    if (auto* check = qobject_cast<CheckBox*>(c)) {
        room -= check->style() == QLatin1String("switch") ? 40 : 24;
    } else if (button) {
        auto* b = static_cast<Button*>(c)->button();
        room -= 8;
        if (!b->icon.empty()) room -= b->iconSize.width() + 14;
    }
    const int needed = QFontMetrics(c->widget()->font()).horizontalAdvance(shown);
    if (needed > room)
        out << (c->name().isEmpty() ? QStringLiteral("\"") + shown + QStringLiteral("\"") : c->name());
}
} // namespace

QStringList clippedTexts(WindowBase& window) {
    QStringList out;
    collectClipped(window.manager().root(), out);
    return out;
}

ModalScript::ModalScript() {
    WindowBase::setModalObserver([this](WindowBase& window) {
        if (steps_.empty()) {
            ++unscripted_;
            window.close(-1);
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        ++ran_;
        step(window);
    });
}

ModalScript::~ModalScript() {
    WindowBase::setModalObserver({});
}

ModalScript& ModalScript::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ModalScript& ModalScript::thenClick(const QString& name) {
    return then([name](WindowBase& w) { click(w, name); });
}

ManualTimerClock::ManualTimerClock() {
    UiTimers::instance().useClock(&clock_);
}
ManualTimerClock::~ManualTimerClock() {
    UiTimers::instance().useClock(nullptr);
}
void ManualTimerClock::advance(Milliseconds d) {
    UiTimers& timers = UiTimers::instance();
    const Milliseconds end = clock_.now() + d;
    // Each entry runs at its own time, so what its callback arms counts from there.
    for (auto next = timers.nextDue(); next && *next <= end; next = timers.nextDue()) {
        if (*next > clock_.now()) clock_.advance(*next - clock_.now());
        timers.fireDue(*next);
    }
    if (end > clock_.now()) clock_.advance(end - clock_.now());
}

bool saveScreenshot(QWidget* widget, const QString& path, double scale) {
    if (!widget || scale <= 0) return false;
    if (auto* layout = widget->layout()) layout->activate();
    const QSize size = widget->size();
    QImage image(QSize(qRound(size.width() * scale), qRound(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

bool saveScreenshot(WindowBase& window, const QString& path, double scale) {
    return saveScreenshot(window.nativeWindow(), path, scale);
}

QString artifactPath(const QString& name) {
    const QString dir = QString::fromStdString(test_paths::binaryDir()) + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace velkaro::ui::testing
