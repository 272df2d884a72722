// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of every window: built from a layout, shown, run modally, closed with a code, reached by
// numbered messages and window timers. Derived windows override the hooks below.
//
// Threads: postMessage() may be called from any thread while the window object exists; everything
// else runs on the user-interface thread.

#include "ui/notification.h"
#include "ui/paint_manager.h"
#include "ui/ui_timers.h"
#include "ui/window_constants.h"

#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace velkaro::ui {

class Control;
class WindowHost;

// Carries one posted window message to the user-interface thread.
class WindowMessageEvent : public QEvent {
  public:
    static QEvent::Type eventType();
    WindowMessageEvent(uint32_t msg, uintptr_t w, intptr_t l, std::function<void()> dropped = {})
        : QEvent(eventType()), message(msg), wParam(w), lParam(l), onDropped(std::move(dropped)) {}
    explicit WindowMessageEvent(std::function<void()> call) : QEvent(eventType()), run(std::move(call)) {}
    ~WindowMessageEvent() override {
        if (!delivered && onDropped) onDropped();
    }
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::function<void()> run; // set: a call instead of a message
    bool delivered = false;
    // Frees what the message carries when it never reaches a window (the window went first).
    std::function<void()> onDropped;
};

class WindowBase : public NotifyPump, public NotifyReceiver {
  public:
    WindowBase();
    ~WindowBase() override;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // ---- hooks ----
    virtual QString windowClassName() const = 0;
    virtual unsigned GetClassStyle() const { return 0; }
    // The layout, relative to the resource folder.
    virtual QString layoutFile() const = 0;
    // Runs inside create(), once the layout is built.
    virtual void initWindow() {}
    // Whether the containers the layout starts hidden are made only when first shown
    // (LayoutBuilder::deferHiddenContainers); the window then fills them on "childrenmade".
    virtual bool makesHiddenPartsWhenShown() const { return false; }
    virtual void OnClick(Notification& n) { (void)n; }
    // The base routes notifications that carry a virtual-window name to that window's message map,
    // and "click" to OnClick.
    void Notify(Notification& n) override;
    // Every message that reaches the window, first; handled = true stops the base's own handling.
    virtual intptr_t HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled);
    // WM_DESTROY, before the window goes; reported not handled lets HandleCustomMessage see it too.
    virtual intptr_t OnDestroy(uintptr_t wParam, intptr_t lParam, bool& handled);
    // After the window is gone; the object may delete itself here.
    virtual void OnFinalMessage() {}
    // Kinds of control the layer does not know; null when there is none (the layout fails).
    virtual Control* CreateControl(const QString& kind) {
        (void)kind;
        return nullptr;
    }

    // ---- life ----
    // Builds the window from layoutFile(). style WS_VISIBLE shows it; exStyle WS_EX_TOOLWINDOW
    // keeps it out of the task bar. The layout's size, when it gives one, wins over w and h.
    bool create(WindowBase* parent, const QString& title, uint32_t style, uint32_t exStyle, int x, int y,
                int w = 0, int h = 0);
    bool isCreated() const { return host_ != nullptr; }
    QString lastError() const { return error_; }
    // Over the parent window when there is one, else on the screen.
    void centerWindow();
    void showWindow(bool show = true, bool takeFocus = true);
    bool isVisible() const;
    bool isMinimized() const;
    void minimize();
    void restore();
    void bringToForeground();
    // Runs until close(); returns the code given to close (-1 when the window could not run).
    int showModal();
    bool isModal() const { return modalLoop_ != nullptr; }
    // Hides the window, ends a modal run with code, then destroys the window.
    void close(int code = IDOK_CODE);
    // Destroys the window now: OnDestroy, WM_DESTROY to HandleCustomMessage, then OnFinalMessage.
    void destroyWindow();

    // ---- messages ----
    // Thread-safe; handled on the user-interface thread in posting order.
    void postMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    // As postMessage, with a cleanup run if the message is never delivered.
    void postMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::function<void()> dropped);
    // Thread-safe: runs call on the user-interface thread, in order with the posted messages.
    void postCall(std::function<void()> call);
    // Handles the message before returning. From another thread it waits for the user-interface
    // thread, so that thread must never wait on the caller (the core's threads post instead).
    intptr_t sendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    // As sendMessage, for a message that carries the time of the event behind it (a library's
    // timed post); messageEventTime() gives it while the message is handled.
    intptr_t sendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::optional<uint32_t> eventTime);
    // The event time of the message being handled; none for a message without one.
    std::optional<uint32_t> messageEventTime() const { return messageEventTime_; }
    // Window timers: WM_TIMER with wParam = id, until killed (or once when not periodic).
    // Arming an armed id restarts it.
    bool setTimer(int id, int intervalMs, bool periodic = true);
    bool killTimer(int id);
    bool isTimerArmed(int id) const;
    // Where the core posts to this window (the receiver object on the user-interface thread).
    QObject* messageTarget() const;
    // Expires when the object goes, for callbacks that may outlive it.
    std::weak_ptr<int> aliveToken() const { return life_; }

    // ---- keyboard ----
    // Tab and Shift+Tab follow the layout's reading order; run again after controls were added.
    void refreshTabOrder();
    // Presses the shown, enabled button the layout marks default; false when there is none.
    bool pressDefaultButton();

    // ---- parts ----
    PaintManager& manager() { return manager_; }
    const PaintManager& manager() const { return manager_; }
    Control* findControl(const QString& name) const { return manager_.findControl(name); }
    template <class T> T* find(const QString& name) const { return manager_.find<T>(name); }
    QWidget* nativeWindow() const;
    WindowBase* parentWindow() const { return parent_; }
    QRect windowRect() const; // on the screen
    void moveWindow(int x, int y, int w, int h, bool activate = false);
    void setTitle(const QString& title);
    QString title() const;
    void setIcon(const QIcon& icon);
    int closeCode() const { return closeCode_; }
    int captionHeight() const { return caption_; }

    static QRect screenRect();
    // The screen that holds the point (the primary one when none does).
    static QRect screenRect(QPoint at);
    static QPoint cursorPos();
    // Whether a window manager runs on the X server (one that gives minimised windows a way back).
    static bool windowManagerRunning();

    // Tests watch modal runs: called once the modal window is shown, inside its loop.
    using ModalObserver = std::function<void(WindowBase&)>;
    static void setModalObserver(ModalObserver observer);

    static constexpr int IDOK_CODE = 1;

  protected:
    // The base handling of a message after HandleCustomMessage left it.
    intptr_t handleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  private:
    friend class WindowHost;
    friend class MessageReceiver;
    void deliver(WindowMessageEvent& e);
    void finishClose();
    void hostClosedByUser();

    PaintManager manager_;
    WindowBase* parent_ = nullptr;
    QPointer<QWidget> host_; // a WindowHost
    WindowHost* host() const;
    bool finalPending_ = false;
    std::unique_ptr<QObject> receiver_;
    // Expires with the object: handlers that may end it check this before going on.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    QEventLoop* modalLoop_ = nullptr;
    int closeCode_ = 0;
    std::optional<uint32_t> messageEventTime_;
    bool closing_ = false;
    int caption_ = 0;
    QString error_;
};

} // namespace velkaro::ui
