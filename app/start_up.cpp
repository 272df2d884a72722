// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_up.h"

#include "platform/debug_log.h"
#include "platform/run_time_library.h"
#include "platform/single_instance.h"
#include "platform/start_up_trace.h"
#include "sim/sim_control.h"
#include "sim/simulated_hid.h"

#include <QEvent>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velkaro {

namespace {

// Brings events from outside the window's own code onto the Qt event loop. Signals, the second
// launch's messages and simulation commands arrive on descriptors watched by a QSocketNotifier,
// while the first paint is caught by an event filter. The signal handler and TerminationSignals
// share this file-wide pipe, so only one TerminationSignals may exist at a time. The handler
// writes to end 1 and the notifier reads end 0; -1 means not open.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signal) {
    // write may change errno, and the interrupted code may be just about to read it.
    const int saved = errno;
    const char byte = char(signal);
    // Nothing to do in a signal handler when the pipe is full: one byte there wakes the loop already.
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    }
    errno = saved;
}

QString withSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString findResourceFolder() {
    QStringList candidates;
    // A folder named here that lacks main.xml is passed over, and the search goes on beside the
    // executable.
    if (const QString env = qEnvironmentVariable("VELKARO_RES_DIR"); !env.isEmpty())
        candidates << withSlash(env);
    // The names below are appended without a separator, so this path has to end with "/".
    const QString exe = QString::fromStdString(executableFolder());
    candidates << exe + QStringLiteral("res/") << exe + QStringLiteral("../share/velkaro/res/");
    for (const QString& folder : candidates)
        if (QFileInfo::exists(folder + QStringLiteral("main.xml")))
            return QFileInfo(folder).canonicalFilePath() + '/';
    return {};
}

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    // Non-blocking at both ends: a full pipe cannot stall the handler, and the draining loop below
    // ends once the pipe is empty. If the pipe cannot be made, no handler is installed and the
    // signals keep their previous action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Empties the pipe first, so several signals that arrive before this wake-up lead to one
        // call of onSignal_.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (onSignal_) onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Default actions come back before the pipe closes, so a late signal does not write to a
    // descriptor number that may have been reused.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
    notifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

InstanceWatch::InstanceWatch(InstanceChannel& channel, std::function<void(uint32_t)> handle) {
    if (channel.fd() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(channel.fd(), QSocketNotifier::Read);
    // The channel is captured by reference and must outlive this watch.
    connect(notifier_.get(), &QSocketNotifier::activated, this,
            [&channel, handle = std::move(handle)] { channel.receive(handle); });
}

InstanceWatch::~InstanceWatch() = default;

SimControlChannel::SimControlChannel(SimulatedHid& hid) : hid_(hid) {
    path_ = qEnvironmentVariable("VELKARO_SIM_CONTROL").toStdString();
    if (path_.empty()) return;
    std::string why;
    fd_ = openSimControlFifo(path_, why);
    if (fd_ < 0) {
        std::fprintf(stderr, "velkaro: the simulation control channel is not used: %s\n", why.c_str());
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readLines(); });
}

SimControlChannel::~SimControlChannel() {
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void SimControlChannel::readLines() {
    // A bounded amount per wake-up: a writer that never stops cannot hold the interface up.
    char buffer[512];
    // At most 64 x 512 = 32768 bytes; whatever is left keeps the descriptor readable, so the
    // notifier fires again after other events had their turn.
    for (int round = 0; round < 64; ++round) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break; // never 0 (we hold a writing end ourselves); EAGAIN when drained
        lines_.feed(std::string_view(buffer, size_t(n)), [this](std::string_view line) {
            std::string error;
            if (!runSimCommand(hid_, line, error)) debugLog("simulation: " + error);
        });
    }
}

FirstFrameReport::FirstFrameReport(QWidget* window, std::function<void()> afterFirstFrame)
    : afterFirstFrame_(std::move(afterFirstFrame)) {
    if (window && window->isVisible()) {
        window->installEventFilter(this);
        return;
    }
    // Without a visible window there is no paint to wait for, so the callback runs before this
    // constructor returns.
    startup::report();
    if (afterFirstFrame_) afterFirstFrame_();
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        startup::mark("first frame painted");
        watched->removeEventFilter(this);
        // After the paint has been flushed to the window.
        QTimer::singleShot(0, this, [this] {
            if (afterFirstFrame_) afterFirstFrame_();
            startup::report();
        });
    }
    // False lets the paint go on to the window; true would swallow it.
    return false;
}

} // namespace velkaro
