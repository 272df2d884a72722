// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace velkaro {

namespace {
constexpr int kNotifyWaitMs = 2000;
}

StartMode startModeOf(int argc, char** argv) {
    if (argc == 2 && argv[1] != nullptr) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return StartMode::Help;
        if (std::strcmp(argv[1], "--version") == 0) return StartMode::Version;
    }
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && *argv[i] != '\0') return StartMode::Hidden;
    // "velkaro ''" is a command line of one character (the separator's): still the tray.
    return argc > 1 ? StartMode::Hidden : StartMode::Shown;
}

std::string usageText(const char* program) {
    std::string name = program && *program ? program : "velkaro";
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    return "Usage: " + name +
           " [--tray]\n"
           "The configuration utility of the Velkaro mouse. One copy runs per user: a second launch\n"
           "brings the running one up and exits with 1.\n"
           "\n"
           "  (no argument)  show the window\n"
           "  --tray         start hidden in the tray (any other argument does the same)\n"
           "  -h, --help     this text\n"
           "  --version      the version\n"
           "\n"
           "Exit codes: 0 normal end, 1 handed to the running copy, 2 the start failed,\n"
           "3 no display to show the window on.\n";
}

bool displayReachable(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        why = std::getenv("WAYLAND_DISPLAY") != nullptr
                  ? "no X server: DISPLAY is not set (the program needs XWayland in a Wayland session)"
                  : "no display: DISPLAY is not set (start it from a desktop session)";
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
    if (!reachable) why = std::string("no display: the X server at DISPLAY=") + display + " does not answer";
    return reachable;
}

void tellStartFailure(const QString& message) {
    std::fprintf(stderr, "velkaro: %s\n", message.toLocal8Bit().constData());
    if (qApp == nullptr) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velkaro"));
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
        call << QStringLiteral("Velkaro") << uint(0) << QString() << QStringLiteral("Velkaro could not start")
             << message << QStringList() << hints << int(-1);
        // Waited for here: the process ends right after, and only an answer says it was shown.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kNotifyWaitMs);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkaro"),
                    QStringLiteral("Velkaro could not start."), QMessageBox::Close);
    box.setInformativeText(message);
    box.setObjectName(QStringLiteral("start_failure"));
    box.exec();
}

} // namespace velkaro
