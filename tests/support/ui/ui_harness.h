// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives windows of the layer as a user would, for tests: the input goes through Qt's event
// delivery, so every notification is the one a user's input raises. Also: scripted modal runs, a
// manual timer clock and screenshots.

#include "support/manual_clock.h"
#include "ui/window_base.h"

#include <QPoint>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

class QApplication;
class QWidget;

namespace velkaro::ui {
class MenuWindow;
}

namespace velkaro::ui::testing {

// The process's QApplication (made on first use, with the skin applied).
QApplication& application();
// Runs posted events, deferred deletions included, until none is left.
void processEvents();
// Makes every part of the window that waits to be shown first (Container::deferChildren), hidden
// or not, so a test can look at all of its controls.
void makeEveryPart(WindowBase& window);
// Moves the pointer off every window, so a window shown next gets no "mouseenter" by chance.
void parkCursor();

// Each returns false, doing nothing, when the control is missing, hidden or disabled, or is not of
// the kind the action needs.
bool click(WindowBase& window, const QString& name);
bool click(Control* control);
bool selectListItem(WindowBase& window, const QString& listName, int row);
bool selectComboItem(WindowBase& window, const QString& comboName, int item);
bool moveSlider(WindowBase& window, const QString& name, int value);
// Gives the edit the focus ("setfocus"), optionally clears it, types text ("textchanged" per key).
bool typeInto(WindowBase& window, const QString& editName, const QString& text, bool clearFirst = true);
bool focus(WindowBase& window, const QString& name);
// Moves the focus away from whatever has it ("killfocus" for an edit).
void leaveFocus(WindowBase& window);
bool pressReturn(WindowBase& window, const QString& editName);
// A key pressed and let go where the keyboard is in the window: its focused control, else the
// window itself. False for a window that is not there.
bool pressKey(WindowBase& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool hover(WindowBase& window, const QString& name, bool enter);
// Presses (and with release, lets go) on the palette at widget point p.
bool dragPalette(WindowBase& window, const QString& name, QPoint p, bool release);
// A mouse click on a menu row (of the menu or its open submenu).
bool clickMenuItem(MenuWindow& menu, const QString& name);

// Scripts modal windows: each run of showModal() takes the next step, called inside its loop. A
// modal window that opens with no step left is closed with code -1 and counted, so a test never
// hangs on one.
class ModalScript {
  public:
    using Step = std::function<void(WindowBase&)>;
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ModalScript& then(Step step);
    // The common step: click the named control.
    ModalScript& thenClick(const QString& name);
    int unscripted() const { return unscripted_; }
    int ran() const { return ran_; }
    size_t pending() const { return steps_.size(); }

  private:
    std::deque<Step> steps_;
    int unscripted_ = 0;
    int ran_ = 0;
};

// Drives every timer of the layer from a manual clock while it exists.
class ManualTimerClock {
  public:
    ManualTimerClock();
    ~ManualTimerClock();
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;
    void advance(Milliseconds d);
    ManualClock& clock() { return clock_; }

  private:
    ManualClock clock_;
};

// Names (or texts, for unnamed ones) of the shown labels, buttons, options and check boxes whose
// text does not fit their width and is not drawn with an ellipsis or wrapped.
QStringList clippedTexts(WindowBase& window);

// Renders the widget (all of it, also when hidden or off screen) to a PNG at the given scale.
bool saveScreenshot(QWidget* widget, const QString& path, double scale = 1.0);
bool saveScreenshot(WindowBase& window, const QString& path, double scale = 1.0);
// <build>/test-artifacts/<name>, the folder made when missing.
QString artifactPath(const QString& name);

// A window over one layout of the project, with no behaviour of its own.
class LayoutWindow : public WindowBase {
  public:
    explicit LayoutWindow(QString file) : file_(std::move(file)) {}
    QString windowClassName() const override { return QStringLiteral("LayoutWnd"); }
    QString layoutFile() const override { return file_; }

  private:
    QString file_;
};

} // namespace velkaro::ui::testing
