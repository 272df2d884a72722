// SPDX-License-Identifier: GPL-3.0-or-later
// The program: one copy per user, the main window, the message loop, and an orderly end that
// saves what the user changed. Every seam's implementation, real or simulated, comes from the
// wiring (wiring/seams.h); this is the only place that hands them to the layers below.

#include "app/command_line.h"
#include "app/main_wnd.h"
#include "app/start_up.h"
#include "links/bluez/bluez_ble_factory.h"
#include "platform/data_folder_lock.h"
#include "platform/debug_log.h"
#include "platform/run_time_library.h"
#include "platform/single_instance.h"
#include "platform/start_up_trace.h"
#include "platform/window_messages.h"
#include "profiles/data_folder.h"
#include "ui/paint_manager.h"
#include "ui/qt_platform.h"
#include "ui/resource_manager.h"
#include "ui/skin.h"
#include "ui/tray_icon.h"
#include "ui/window_constants.h"
#include "velkaro_version.h"
#include "wiring/seams.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace velkaro;

namespace {

constexpr uint32_t kMainWindowStyle = 0x96CA0000u; // popup, visible, caption, system menu, minimise box
constexpr int kMainWidth = 800;
constexpr int kMainHeight = 572;

// The command line's length is all that counts: anything after the program name means "start in
// the tray".
int commandLineLength(int argc, char** argv) {
    int length = 0;
    for (int i = 1; i < argc; ++i)
        length += int(std::strlen(argv[i])) + (i > 1 ? 1 : 0);
    return length;
}

} // namespace

int main(int argc, char** argv) {
    startup::begin();
    const StartMode mode = startModeOf(argc, argv);
    if (mode == StartMode::Help) {
        std::fputs(usageText(argv[0]).c_str(), stdout);
        return 0;
    }
    if (mode == StartMode::Version) {
        std::printf("velkaro %s\n", kVersion);
        return 0;
    }
    // The data folder is locked by whoever writes it, so a command-line import from cron, ssh or
    // su (another runtime folder or none) and this program never write it at once. The runtime
    // folder's lock is only for the hand-over of a second launch in the same session.
    std::string startError;
    std::string runtimeWhy;
    const std::string runtime = userRuntimeFolder(&runtimeWhy);
    const std::string folder = dataFolder();
    DataFolderLock dataLock = DataFolderLock::tryAcquire(folder);
    std::optional<SingleInstanceLock> lock;
    startup::mark("lock");
    if (dataLock.busy()) {
        // A copy runs already: bring it up, and leave without a window or a tray icon.
        if (!sendToFirstInstance(WM_SHOW_INSTANCE, runtime))
            std::fprintf(stderr, "velkaro: another copy of Velkaro (or a velkaro-cli command) is using %s\n",
                         folder.c_str());
        return 1;
    }
    if (!dataLock.held()) {
        startError = "the data folder cannot be locked: " + dataLock.error();
    } else if (runtime.empty()) {
        startError = runtimeWhy;
    } else {
        std::string why;
        bool busy = false;
        lock = SingleInstanceLock::acquire(runtime, &why, &busy);
        if (busy) {
            (void)sendToFirstInstance(WM_SHOW_INSTANCE, runtime);
            return 1;
        }
        if (!lock) startError = why;
    }
    const int length = commandLineLength(argc, argv);
    debugLog("ilen = " + std::to_string(length));

    const std::string platform = ui::chooseDefaultPlatform(argc, argv);
    // Without an X server Qt would abort with advice to reinstall; say what is missing instead.
    if (std::string why; platform == "xcb" && !displayReachable(why)) {
        if (!startError.empty()) std::fprintf(stderr, "velkaro: %s\n", startError.c_str());
        std::fprintf(stderr, "velkaro: %s\n", why.c_str());
        return kExitNoDisplay;
    }
    QApplication app(argc, argv);
    ui::forgetDefaultPlatform();
    QApplication::setApplicationName(QStringLiteral("velkaro"));
    QApplication::setDesktopFileName(QStringLiteral("org.velkaro.Velkaro"));
    // Hiding the window into the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    startup::mark("Qt init");
    ui::skin::apply(app);
    startup::mark("skin and style sheets");
    // A lock or runtime folder that cannot be used is no "another copy runs": it is told, with its cause.
    if (!startError.empty()) {
        tellStartFailure(QString::fromStdString(startError));
        return kExitStartFailed;
    }

    auto& resources = ui::ResourceManager::instance();
    const QString resourceFolder = findResourceFolder();
    if (resourceFolder.isEmpty()) {
        tellStartFailure(QStringLiteral("No resource folder with main.xml was found (set VELKARO_RES_DIR); "
                                        "the installation is incomplete."));
        return kExitStartFailed;
    }
    resources.setResourcePath(resourceFolder);
    if (!resources.loadIndex()) debugLog("main.xml: " + resources.lastError().toStdString());
    // Before the window is built, so that every control takes its text once.
    if (!resources.ensureLanguage())
        debugLog("language file missing: " + resources.lastError().toStdString());
    startup::mark("language file");

    startup::mark("layout index");
    // The simulated mouse under VELKARO_SIMULATE, else hidapi, udev, BlueZ on the system bus and
    // the driver library beside the program. The simulated cable outlives the window.
    ProgramSeams seams = wireProgramSeams(makeSystemBleGatt);
    SimulatedHid* simulated = seams.simulated;
    startup::mark("seams chosen");
    CMainWnd::Options options;
    options.hid = std::move(seams.hid);
    options.notifications = std::move(seams.notifications);
    options.pacing = seams.pacing;
    options.desktopPresenceLater = true;
    options.dataFolder = folder;
    if (const std::string problem = makeStoreFolder(options.dataFolder); !problem.empty()) {
        tellStartFailure(QStringLiteral("The data folder cannot be used, so no setting could be kept: %1")
                             .arg(QString::fromStdString(problem)));
        return kExitStartFailed;
    }
    options.publishService = true;
    options.hookLibraryPath = runTimeLibraryPath(VELKARO_HOOK_LIBRARY);
    options.bleGatt = std::move(seams.bleGatt);
    options.driverEntries = seams.driverEntries();
    startup::mark("data folder");
    InstanceChannel channel(WM_SHOW_INSTANCE);
    if (!channel.listen(runtime))
        debugLog("single-instance socket not available: a second launch will not find us");

    auto window = std::make_unique<CMainWnd>(std::move(options));
    const bool startHidden = length > 0;
    // Started for the tray: created without showing, so it does not flash up and vanish.
    uint32_t style = kMainWindowStyle;
    if (startHidden) style &= ~ui::WS_VISIBLE;
    if (!window->create(nullptr, QString(), style, 0, 0, 0, kMainWidth, kMainHeight)) {
        tellStartFailure(QStringLiteral("The main window could not be built: %1").arg(window->lastError()));
        return kExitStartFailed;
    }
    startup::mark("main window ready");
    window->centerWindow();
    if (startHidden) {
        window->showOnDesktop();
        window->startHidden();
    }

    startup::mark("shown");
    CMainWnd* main = window.get();
    InstanceWatch instances(channel, [main](uint32_t message) { main->sendMessage(message); });
    TerminationSignals termination([main] { main->exitProgram(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [main](QSessionManager&) {
        // The session is ending: what the user changed must be on disk before it does.
        main->page().saveStores();
    });
    std::unique_ptr<SimControlChannel> simControl;
    if (simulated) simControl = std::make_unique<SimControlChannel>(*simulated);

    FirstFrameReport firstFrame(window->nativeWindow(), [main] { main->showOnDesktop(); });
    // Should the window never be painted (no compositor gives it a frame), the icons come anyway.
    QTimer::singleShot(2000, &app, [main] { main->showOnDesktop(); });
    ui::PaintManager::messageLoop();

    simControl.reset();
    window.reset(); // teardown: readers, worker, saves, tray icon
    ui::PaintManager::shutdown();
    return 0;
}
