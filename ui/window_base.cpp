// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_base.h"

#include "platform/start_up_trace.h"

#include "ui/control.h"
#include "ui/control_widgets.h"
#include "ui/controls.h"
#include "ui/layout_builder.h"
#include "ui/placement.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

#include <QCloseEvent>
#include <optional>
#include <utility>

namespace velkaro::ui {

namespace {
WindowBase::ModalObserver& modalObserver() {
    static WindowBase::ModalObserver observer;
    return observer;
}
} // namespace

QEvent::Type WindowMessageEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Receives the posted messages of one window on the user-interface thread.
class MessageReceiver : public QObject {
  public:
    explicit MessageReceiver(WindowBase* window) : window_(window) {}
    void detach() { window_ = nullptr; }
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::eventType()) {
            // Without a window the message is dropped (and what it carries freed by the event).
            if (window_) window_->deliver(*static_cast<WindowMessageEvent*>(e));
            return true;
        }
        return QObject::event(e);
    }

  private:
    WindowBase* window_;
};

// The top-level widget of a window: frameless, dragged by its caption strip.
class WindowHost : public QWidget {
  public:
    WindowHost(WindowBase* window, QWidget* parent, Qt::WindowFlags flags, bool isDialog)
        : QWidget(parent, flags), dialog(isDialog), window_(window) {}
    void detach() { window_ = nullptr; }
    std::optional<QColor> background;
    bool framed = false;
    // Over another window or a tool window: a dialog, which Escape closes.
    const bool dialog;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), background.value_or(skin::background));
        if (framed) {
            p.setPen(skin::border);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void closeEvent(QCloseEvent* e) override {
        // The window decides: WM_CLOSE goes through its message handling.
        e->ignore();
        if (window_) window_->hostClosedByUser();
    }
    // Keys no control took: Return presses the default button, Escape closes a dialog as its
    // close button does.
    void keyPressEvent(QKeyEvent* e) override {
        if (window_ && !e->isAutoRepeat()) {
            const int key = e->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && window_->pressDefaultButton()) {
                e->accept();
                return;
            }
            if (key == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && dialog) {
                e->accept();
                window_->hostClosedByUser();
                return;
            }
        }
        QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!window_ || e->button() != Qt::LeftButton || e->position().y() >= window_->captionHeight()) {
            QWidget::mousePressEvent(e);
            return;
        }
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_ && (e->buttons() & Qt::LeftButton))
            move(e->globalPosition().toPoint() - dragFrom_);
        else
            QWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        dragging_ = false;
        QWidget::mouseReleaseEvent(e);
    }

  private:
    WindowBase* window_;
    QPoint dragFrom_;
    bool dragging_ = false;
};

namespace {

// Top-level windows are frames to a screen reader, windows over another one dialogs.
class HostAccessible final : public QAccessibleWidget {
  public:
    HostAccessible(QWidget* host, bool dialog)
        : QAccessibleWidget(host, dialog ? QAccessible::Dialog : QAccessible::Window) {}
};

QAccessibleInterface* hostAccessibility(const QString&, QObject* object) {
    if (auto* host = dynamic_cast<WindowHost*>(object)) return new HostAccessible(host, host->dialog);
    return nullptr;
}

void collectTabStops(const Control* c, std::vector<QWidget*>& out) {
    if (QWidget* w = c->widget(); w && (w->focusPolicy() & Qt::TabFocus)) out.push_back(w);
    for (const Control* child : c->children())
        collectTabStops(child, out);
}

Button* findDefaultButton(Control* c, QWidget* host) {
    if (auto* b = qobject_cast<Button*>(c);
        b && b->isDefault() && b->widget() && b->widget()->isVisibleTo(host) && b->widget()->isEnabled())
        return b;
    for (Control* child : c->children())
        if (Button* found = findDefaultButton(child, host)) return found;
    return nullptr;
}

} // namespace

void WindowBase::refreshTabOrder() {
    if (!host_ || !manager_.root()) return;
    // The reading order of the layout: the controls in document order.
    std::vector<QWidget*> stops;
    collectTabStops(manager_.root(), stops);
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool WindowBase::pressDefaultButton() {
    if (!host_ || !manager_.root()) return false;
    Button* b = findDefaultButton(manager_.root(), host_);
    if (!b) return false;
    b->activate();
    return true;
}

WindowHost* WindowBase::host() const {
    return static_cast<WindowHost*>(host_.data());
}

WindowBase::WindowBase() : manager_(this), receiver_(std::make_unique<MessageReceiver>(this)) {
    manager_.addNotifier(this);
}

WindowBase::~WindowBase() {
    UiTimers::instance().killAll(this);
    if (host_) {
        host()->detach();
        delete host_.data();
    }
    // A destroyed window's widgets are already on their way (deleteLater): this destructor may run
    // inside one of their handlers.
    // The object may be ending inside the receiver's own delivery of a message; the receiver goes
    // once control is back in the event loop, dropping what is still queued for this window.
    static_cast<MessageReceiver*>(receiver_.get())->detach();
    receiver_.release()->deleteLater();
}

void WindowBase::setModalObserver(ModalObserver observer) {
    modalObserver() = std::move(observer);
}

void WindowBase::Notify(Notification& n) {
    if (!n.virtualWnd.isEmpty()) {
        notifyPump(n);
        return;
    }
    if (n.type == QLatin1String("click")) {
        // OnClick may end the window and its object.
        const std::weak_ptr<int> alive = life_;
        OnClick(n);
        if (alive.expired()) return;
    }
    notifyPump(n);
}

intptr_t WindowBase::HandleCustomMessage(uint32_t, uintptr_t, intptr_t, bool& handled) {
    handled = false;
    return 0;
}

intptr_t WindowBase::OnDestroy(uintptr_t, intptr_t, bool& handled) {
    handled = false;
    return 0;
}

bool WindowBase::create(WindowBase* parent, const QString& title, uint32_t style, uint32_t exStyle, int x,
                        int y, int w, int h) {
    if (host_) {
        error_ = QStringLiteral("window exists already");
        return false;
    }
    const auto parsed = ResourceManager::instance().layout(layoutFile());
    if (!parsed) {
        error_ = QString::fromStdString(parsed.error);
        return false;
    }
    startup::mark("layout parse");
    const LayoutNode& node = *parsed.root;
    if (node.kind != "Window" || node.children.size() != 1) {
        error_ = layoutFile() + QStringLiteral(": the root must be <Window> holding one control");
        return false;
    }
    parent_ = parent;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    QWidget* parentWidget = parent ? parent->nativeWindow() : nullptr;
    static const bool hostFactory = [] {
        QAccessible::installFactory(&hostAccessibility);
        return true;
    }();
    (void)hostFactory;
    auto* host = new WindowHost(this, parentWidget, flags, parent != nullptr || (exStyle & WS_EX_TOOLWINDOW));
    host->setObjectName(windowClassName());
    host->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window itself holds the focus when shown, so no edit receives a "setfocus" the user
    // did not give it; it is no stop of Tab.
    host->setFocusPolicy(Qt::ClickFocus);
    host->framed = host->dialog;
    if (auto c = parseColor(node.value("bkcolor"))) host->background = QColor::fromRgba(*c);
    if (const auto* f = node.attribute("font")) host->setFont(skin::font(QString::fromStdString(*f)));
    caption_ = std::max(0, node.integer("caption", 0));

    LayoutBuilder builder(&manager_, this);
    builder.deferHiddenContainers(makesHiddenPartsWhenShown());
    Control* root = builder.buildControl(node.children.front(), false);
    if (!root) {
        error_ = builder.error();
        delete host;
        return false;
    }
    startup::mark("control construction");
    host_ = host;

    // A window larger than any screen would only cost memory for its back buffer.
    auto bounded = [](int v) { return std::clamp(v, 1, 8192); };
    QSize size(bounded(w > 0 ? w : 400), bounded(h > 0 ? h : 300));
    if (auto s = parseInts(node.value("size"), 2)) size = QSize(bounded((*s)[0]), bounded((*s)[1]));
    QSize minimum;
    if (auto s = parseInts(node.value("minsize"), 2)) minimum = QSize(bounded((*s)[0]), bounded((*s)[1]));
    // Larger than the usable part of its screen (a small screen, or a large scale), the window
    // takes what the screen has and its layout scrolls inside it, so every control stays within
    // reach; where it fits, nothing is in between.
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize usable = screen ? screen->availableGeometry().size() : size;
    const bool scrolls = size.width() > usable.width() || size.height() > usable.height() ||
                         minimum.width() > usable.width() || minimum.height() > usable.height();
    if (scrolls) {
        size = size.boundedTo(usable);
        if (minimum.isValid()) minimum = minimum.boundedTo(usable);
    }

    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (scrolls) {
        auto* area = new QScrollArea(host);
        area->setWidgetResizable(true);
        area->setWidget(root->widget());
        skin::plainScrollArea(area);
        area->setFocusPolicy(Qt::NoFocus);
        // The keyboard's moves bring the control they reach into view.
        QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
            if (now && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now, 8, 8);
        });
        layout->addWidget(area);
    } else {
        root->widget()->setParent(host);
        layout->addWidget(root->widget());
    }
    root->widget()->setVisible(root->isVisible());
    manager_.setRoot(root);
    finishBuildTree(root);
    refreshTabOrder();
    startup::mark("controls finished");

    if (minimum.isValid()) host->setMinimumSize(minimum);
    if (auto s = parseInts(node.value("maxsize"), 2))
        host->setMaximumSize(bounded((*s)[0]), bounded((*s)[1]));
    host->resize(size);
    host->move(x, y);
    QString caption = title;
    if (caption.isEmpty()) {
        const QString t = QString::fromStdString(node.value("title"));
        caption = node.flag("titlekey") ? ResourceManager::instance().text(t) : t;
    }
    host->setWindowTitle(caption);
    closeCode_ = 0;
    closing_ = false;

    host->setFocus(Qt::OtherFocusReason);
    initWindow();
    if (host_) manager_.sendNotify(manager_.root(), QStringLiteral("windowinit"));
    if (host_ && (style & WS_VISIBLE)) host_->show();
    return host_ != nullptr;
}

QWidget* WindowBase::nativeWindow() const {
    return host_.data();
}

void WindowBase::centerWindow() {
    if (!host_) return;
    QRect area = screenRect();
    if (QScreen* s = host_->screen()) area = s->availableGeometry();
    if (parent_ && parent_->host_ && parent_->host_->isVisible()) area = parent_->windowRect();
    QRect r = host_->frameGeometry();
    r.moveCenter(area.center());
    // Centred on a screen smaller than the window (a small screen, or a large scale), its title
    // strip would lie above the top edge, out of reach.
    r = keepWindowOnScreen(r, availableArea(area.center()));
    host_->move(r.topLeft());
}

void WindowBase::showWindow(bool show, bool takeFocus) {
    if (!host_) return;
    if (!show) {
        host_->hide();
        return;
    }
    if (!takeFocus) host_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    host_->show();
    if (takeFocus) host_->activateWindow();
}

bool WindowBase::isVisible() const {
    return host_ && host_->isVisible();
}
bool WindowBase::isMinimized() const {
    return host_ && host_->isMinimized();
}

void WindowBase::minimize() {
    if (host_) host_->showMinimized();
}

void WindowBase::restore() {
    if (host_ && host_->isMinimized()) host_->showNormal();
}

void WindowBase::bringToForeground() {
    if (!host_) return;
    host_->raise();
    host_->activateWindow();
}

int WindowBase::showModal() {
    if (!host_) return -1;
    QEventLoop loop;
    modalLoop_ = &loop;
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    host_->setWindowModality(Qt::ApplicationModal);
    // A dialog whose initialisation gave the focus to nothing starts on its default button, so
    // the keyboard user sees where Return goes.
    if (QWidget* f = host_->focusWidget(); (!f || f == host_.data()) && manager_.root())
        if (Button* b = findDefaultButton(manager_.root(), host_)) b->button()->takeKeyboardFocus();
    host_->show();
    host_->raise();
    host_->activateWindow();
    if (modalObserver()) {
        QTimer::singleShot(0, receiver_.get(), [this, alive = std::weak_ptr<int>(life_)] {
            if (alive.expired()) return;
            if (const ModalObserver observer = modalObserver(); observer && host_ && !closing_)
                observer(*this);
        });
    }
    if (!closing_) loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    const int code = closeCode_;
    // The keyboard goes back to the window below, on the control that had it there.
    if (parent_ && parent_->host_ && parent_->host_->isVisible()) parent_->host_->activateWindow();
    if (focusBefore && focusBefore->window() != host_.data()) focusBefore->setFocus(Qt::OtherFocusReason);
    if (host_) {
        destroyWindow(); // runs OnFinalMessage, which may delete this object
    } else if (finalPending_) {
        finalPending_ = false;
        OnFinalMessage();
    }
    return code;
}

void WindowBase::close(int code) {
    if (!host_ || closing_) return;
    closeCode_ = code;
    closing_ = true;
    host_->hide();
    if (modalLoop_) {
        modalLoop_->exit(code);
        return;
    }
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, alive = std::weak_ptr<int>(life_)] {
            if (!alive.expired()) finishClose();
        },
        Qt::QueuedConnection);
}

void WindowBase::finishClose() {
    if (host_) destroyWindow();
}

void WindowBase::hostClosedByUser() {
    sendMessage(WM_CLOSE);
}

void WindowBase::destroyWindow() {
    if (!host_) return;
    bool handled = false;
    OnDestroy(0, 0, handled);
    if (!handled) {
        bool seen = false;
        HandleCustomMessage(WM_DESTROY, 0, 0, seen);
    }
    if (!host_) return;
    UiTimers::instance().killAll(this);
    // Nothing is found in a destroyed window; its widgets go once control is back in the event
    // loop, since this may run inside a handler of one of them.
    manager_.setRoot(nullptr);
    WindowHost* host = this->host();
    host_ = nullptr;
    host->detach();
    host->hide();
    host->deleteLater();
    if (modalLoop_) {
        finalPending_ = true;
        modalLoop_->exit(closeCode_);
        return;
    }
    OnFinalMessage();
}

void WindowBase::postMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(receiver_.get(), new WindowMessageEvent(msg, wParam, lParam));
}

void WindowBase::postMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::function<void()> dropped) {
    QCoreApplication::postEvent(receiver_.get(),
                                new WindowMessageEvent(msg, wParam, lParam, std::move(dropped)));
}

void WindowBase::postCall(std::function<void()> call) {
    QCoreApplication::postEvent(receiver_.get(), new WindowMessageEvent(std::move(call)));
}

void WindowBase::deliver(WindowMessageEvent& e) {
    e.delivered = true;
    if (e.run)
        e.run();
    else
        handleMessage(e.message, e.wParam, e.lParam);
}

intptr_t WindowBase::sendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (QThread::currentThread() == receiver_->thread()) return handleMessage(msg, wParam, lParam);
    // From another thread: wait for the user-interface thread to handle it.
    intptr_t result = 0;
    QMetaObject::invokeMethod(
        receiver_.get(), [&] { result = handleMessage(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

intptr_t WindowBase::sendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                 std::optional<uint32_t> eventTime) {
    if (QThread::currentThread() != receiver_->thread()) return sendMessage(msg, wParam, lParam);
    // Nested messages (a modal box opened by the handler) do not see the outer one's time.
    const std::optional<uint32_t> outer = std::exchange(messageEventTime_, eventTime);
    const std::weak_ptr<int> alive = life_;
    const intptr_t result = handleMessage(msg, wParam, lParam);
    if (!alive.expired()) messageEventTime_ = outer;
    return result;
}

intptr_t WindowBase::handleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    bool handled = false;
    const std::weak_ptr<int> alive = life_;
    const intptr_t result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled || alive.expired()) return result;
    switch (msg) {
    case WM_CLOSE:
        close(0);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            minimize();
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            restore();
        else if ((wParam & 0xFFF0) == SC_CLOSE)
            sendMessage(WM_CLOSE);
        break;
    default:
        break;
    }
    return 0;
}

bool WindowBase::setTimer(int id, int intervalMs, bool periodic) {
    if (intervalMs < 0) return false;
    UiTimers::instance().set(this, id, intervalMs, periodic,
                             [this, id] { sendMessage(WM_TIMER, static_cast<uintptr_t>(id), 0); });
    return true;
}

bool WindowBase::killTimer(int id) {
    return UiTimers::instance().kill(this, id);
}
bool WindowBase::isTimerArmed(int id) const {
    return UiTimers::instance().isArmed(this, id);
}

QObject* WindowBase::messageTarget() const {
    return receiver_.get();
}

QRect WindowBase::windowRect() const {
    return host_ ? host_->frameGeometry() : QRect();
}

void WindowBase::moveWindow(int x, int y, int w, int h, bool activate) {
    if (!host_) return;
    host_->setGeometry(x, y, w, h);
    if (activate) bringToForeground();
}

void WindowBase::setTitle(const QString& title) {
    if (host_) host_->setWindowTitle(title);
}

QString WindowBase::title() const {
    return host_ ? host_->windowTitle() : QString();
}

void WindowBase::setIcon(const QIcon& icon) {
    if (host_) host_->setWindowIcon(icon);
}

QRect WindowBase::screenRect() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1920, 1080);
}

QRect WindowBase::screenRect(QPoint at) {
    if (QScreen* s = QGuiApplication::screenAt(at)) return s->geometry();
    return screenRect();
}

QPoint WindowBase::cursorPos() {
    return QCursor::pos();
}

bool WindowBase::windowManagerRunning() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    // A window manager that follows the desktop conventions names its check window on the root.
    static constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t check = atom->atom;
    free(atom);
    if (check == XCB_ATOM_NONE) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool running = reply != nullptr && xcb_get_property_value_length(reply) >= 4;
    free(reply);
    return running;
}

} // namespace velkaro::ui
