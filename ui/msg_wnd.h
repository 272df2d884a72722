// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's warning and confirmation box: a title and a message, both language keys. Run it
// modally over the caller's window; 1 means confirmed, anything else cancelled.

#include "ui/window_base.h"

#include <QString>

namespace velkaro {

namespace ui {
class Control;
}

class CMsgWnd : public ui::WindowBase {
  public:
    CMsgWnd();
    ~CMsgWnd() override;

    // When set, the object deletes itself once its window is gone (it must then live on the heap).
    bool selfDelete = false;
    QString title;   // language key
    QString message; // language key
    // A box that only informs shows its OK button alone.
    bool informOnly = false;
    // Shown as it is under the message's text: the file and the cause of a failure.
    QString detail;

    QString windowClassName() const override { return QStringLiteral("MsgWnd"); }
    QString layoutFile() const override { return QStringLiteral("msg.xml"); }
    void initWindow() override;
    void Notify(ui::Notification& n) override;
    void OnFinalMessage() override;

    // The calling sequence of every caller: create over parent, centre, run modally.
    // Returns the close code (1 confirmed), or -1 when the box could not be built.
    static int run(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey);
    // The same for a message that only informs: one button.
    static int inform(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey);
    // The same with the detail under the message.
    static int inform(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey,
                      const QString& detail);

  private:
    ui::Control* okButton_ = nullptr;
    ui::Control* cancelButton_ = nullptr;
    ui::Control* titleLabel_ = nullptr;
    ui::Control* messageLabel_ = nullptr;
};

} // namespace velkaro
