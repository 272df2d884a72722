// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/msg_wnd.h"

#include "ui/control.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

namespace velkaro {

// Shows a title and a message in a modal box and turns the clicked button into a result code. The
// static entry points all go through runBox, which fills the public fields, creates the window,
// centres it and runs it. initWindow copies those fields into the controls once, so they must be
// set before it runs.
CMsgWnd::CMsgWnd() = default;
CMsgWnd::~CMsgWnd() = default;

void CMsgWnd::initWindow() {
    okButton_ = findControl(QStringLiteral("btn_ok"));
    cancelButton_ = findControl(QStringLiteral("btn_cancel"));
    titleLabel_ = findControl(QStringLiteral("warning_title"));
    messageLabel_ = findControl(QStringLiteral("warning"));
    if (informOnly && cancelButton_) cancelButton_->setVisible(false);
    // The labels show the texts of the keys they hold whatever the layout marks them as.
    if (titleLabel_) {
        titleLabel_->setTextIsKey(true);
        titleLabel_->setText(title);
    }
    if (messageLabel_) {
        if (detail.isEmpty()) {
            messageLabel_->setTextIsKey(true);
            messageLabel_->setText(message);
        } else {
            // The joined string is no language key, so the message key is looked up here and the
            // label takes the result literally.
            messageLabel_->setTextIsKey(false);
            messageLabel_->setText(ui::ResourceManager::instance().text(message) + QLatin1Char('\n') +
                                   detail);
        }
    }
}

// A button the layout lacks is a null pointer; without the sender check, a click with no sender
// would match it and close the box.
void CMsgWnd::Notify(ui::Notification& n) {
    if (n.type != QLatin1String("click") || n.sender == nullptr) return;
    if (n.sender == okButton_)
        close(1);
    else if (n.sender == cancelButton_)
        close(0);
}

void CMsgWnd::OnFinalMessage() {
    if (selfDelete) delete this;
}

namespace {
int runBox(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey, bool informOnly,
           const QString& detail = {}) {
    CMsgWnd box;
    box.detail = detail;
    // The box lives on the stack, so OnFinalMessage must not delete it.
    box.selfDelete = false;
    box.informOnly = informOnly;
    box.title = titleKey;
    box.message = messageKey;
    if (!box.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800, 800))
        return -1;
    box.centerWindow();
    return box.showModal();
}
} // namespace

int CMsgWnd::run(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey) {
    return runBox(parent, titleKey, messageKey, false);
}

int CMsgWnd::inform(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey) {
    return runBox(parent, titleKey, messageKey, true);
}

// An empty detail gives the same box as the overload without one.
int CMsgWnd::inform(ui::WindowBase* parent, const QString& titleKey, const QString& messageKey,
                    const QString& detail) {
    return runBox(parent, titleKey, messageKey, true, detail);
}

} // namespace velkaro
