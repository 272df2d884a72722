// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when the X server's keyboard layout changes (the user switched layouts, or a new keymap
// was loaded), so key names follow the layout that is active now. It listens on an X connection
// of its own, watched on the user-interface thread; where there is no X server it never fires.
// With VELKARO_KEYBOARD_LAYOUT set the layout is the user's choice and no change is reported.

#include <QObject>

#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace velkaro::ui {

class KeyboardLayoutWatch : public QObject {
    Q_OBJECT
  public:
    // The process's watch, started on first use.
    static KeyboardLayoutWatch& instance();
    ~KeyboardLayoutWatch() override;
    bool watching() const { return notifier_ != nullptr; }

  signals:
    // After activeKeyboardLayout() was reloaded.
    void layoutChanged();

  private:
    KeyboardLayoutWatch();
    void readEvents();

    xcb_connection_t* connection_ = nullptr;
    uint8_t xkbEvent_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velkaro::ui
