// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in a real X server: every layout shown in a real window and captured from the
// screen, and the tray icon with and without a notification area. The test starts its own Xvfb
// (and a tray host) and runs its checks in a child process of this executable on the xcb
// platform; it skips where no Xvfb is installed.

#include "support/test_paths.h"
#include "support/ui/ui_harness.h"
#include "ui/layout_outline.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/qt_platform.h"
#include "ui/resource_manager.h"
#include "ui/tray_icon.h"
#include "ui/window_constants.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// One executable plays two roles here, told apart by an environment variable. In an ordinary run
// the `Xvfb` test starts an X server and spawns this same binary again with a test filter, the
// display and the Qt platform in its environment. In that second process the `XvfbChild` tests
// open real windows and check them, and its exit status is all that comes back to the parent. The
// parent makes one pass without a tray host and, where `trayer` is installed, a second one for the
// tray test alone. Without the variable the `XvfbChild` tests skip themselves.
extern char** environ;

namespace velkaro::ui {
namespace {

namespace h = velkaro::ui::testing;

// Only its presence is tested, not its value. The parent test also skips when it is set, so a
// child run with a wider filter can't start servers and children of its own.
const char* kChildFlag = "VELKARO_XVFB_CHILD";

// An unset PATH falls back to two usual folders, and empty entries are passed over. The loop runs
// while `start <= size` because a trailing colon leaves `start` equal to the size: for "/a:" the
// second round starts at 3, where `substr` still gives an empty string and the search ends.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Returns the pid, or -1 when the program could not be started. Each `extraEnv` entry is a full
// `NAME=value` and takes the place of an inherited variable of that name. The program is looked up
// on PATH, and `fd3`, when given, becomes descriptor 3 of the new process.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int fd3 = -1) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        // The compared length takes in the "=", so whole names must match: "DISPLAY=:5" compares 8
        // characters and drops an inherited "DISPLAY=:0", but not a variable whose name merely
        // begins with DISPLAY.
        for (const auto& x : extraEnv)
            replaced = replaced || std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0;
        if (!replaced) envStore.emplace_back(*e);
    }
    for (const auto& x : extraEnv)
        envStore.push_back(x);
    // Pointers are taken only now that `envStore` is complete. Adding a string later could move
    // the others and leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A normal exit gives the program's own code. Death by a signal gives 128 plus its number, so an
// abort (signal 6) shows as 134 and can't pass for the 0 the callers expect.
int waitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The guard matters beyond tidiness: `kill` reads 0 as the caller's process group and -1 as every
// process it may signal. Waiting afterwards reaps the process, so none is left as a zombie.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// An X server of our own; the display number comes back through -displayfd once it accepts clients.
class Xvfb {
  public:
    // Blocks until the server has reported its display number or has closed the pipe by exiting.
    // When any step fails, `display_` stays empty and `ok()` is false.
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ =
            spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, fds[1]);
        // The parent must give up its own write end before reading. While it stays open, a server
        // that dies early would never produce an end of file, and the loop below would wait
        // forever.
        close(fds[1]);
        if (pid_ > 0) {
            char buf[16] = {};
            ssize_t n = 0, got = 0;
            // The number may arrive in pieces, so reading goes on up to the newline. At most 15 of
            // the 16 zeroed bytes are filled, which leaves a terminator for `atoi`. With "99" and
            // a newline, `got` is 3 and the display becomes ":99".
            while (got < static_cast<ssize_t>(sizeof(buf)) - 1 &&
                   (n = read(fds[0], buf + got, sizeof(buf) - 1 - got)) > 0) {
                got += n;
                if (std::memchr(buf, '\n', static_cast<size_t>(got))) break;
            }
            const int number = std::atoi(buf);
            // With nothing read, `atoi` gives 0. Without this check that would name display ":0",
            // which may be the user's own screen.
            if (got > 0) display_ = ":" + std::to_string(number);
        }
        close(fds[0]);
    }
    ~Xvfb() { stop(pid_); }
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

  private:
    // Stays -1 if the pipe or the start fails, which makes the destructor's `stop` do nothing.
    pid_t pid_ = -1;
    std::string display_;
};

// `/proc/self/exe` starts the very binary that is running, wherever it was built. The result is 0
// when no test in the child failed; skipped tests don't count as failures.
int runChild(const std::string& display, const char* filter, bool expectTray) {
    return waitExit(spawn({"/proc/self/exe", std::string("--gtest_filter=") + filter},
                          {std::string(kChildFlag) + "=1", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                           std::string("VELKARO_EXPECT_TRAY=") + (expectTray ? "1" : "0")}));
}

TEST(Xvfb, LayoutsInRealWindowsAndTheTrayIcon) {
    if (std::getenv(kChildFlag)) GTEST_SKIP() << "child run";
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";

    // Without a notification area first: the program must run all the same.
    EXPECT_EQ(runChild(server.display(), "XvfbChild.*", false), 0);

    // This skip comes after the first pass, so a failure found there is already recorded.
    if (!onPath("trayer")) GTEST_SKIP() << "no tray host installed; checked the run without one";
    const pid_t tray = spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                              "--width", "120", "--height", "24"},
                             {"DISPLAY=" + server.display()});
    ASSERT_GT(tray, 0);
    // There is no wait for the tray host here: the child itself waits for the notification area to
    // appear. The narrower filter leaves out the tests that don't depend on a tray.
    EXPECT_EQ(runChild(server.display(), "XvfbChild.TrayIcon*", true), 0);
    stop(tray);
}

// ---- the child, on the xcb platform ----

class XvfbChild : public ::testing::Test {
  protected:
    // Runs before each child test; a skip or a failed assertion here keeps the test body from
    // running. The platform is chosen before the application is made, because Qt settles on its
    // platform plugin when the application object is constructed.
    void SetUp() override {
        if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs inside the Xvfb test";
        int argc = 1;
        char name[] = "velkaro";
        char* argv[] = {name, nullptr};
        ASSERT_STREQ(chooseDefaultPlatform(argc, argv), "xcb");
        h::application();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res/")));
        ResourceManager::instance().loadLanguage();
    }
    // A missing variable counts as no tray. The null check is needed because a `std::string` can't
    // be built from a null pointer.
    static bool expectTray() {
        return std::string(std::getenv("VELKARO_EXPECT_TRAY") ? std::getenv("VELKARO_EXPECT_TRAY") : "") ==
               "1";
    }
};

// Shows whatever layout file it is given and keeps the last argument of each message 1025, in
// order of arrival, for the tray test to compare. `handled` is left false, so recording a message
// doesn't claim it.
class ShownWindow : public WindowBase {
  public:
    explicit ShownWindow(QString file) : file_(std::move(file)) {}
    QString windowClassName() const override { return QStringLiteral("ShownWnd"); }
    QString layoutFile() const override { return file_; }
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t, intptr_t l, bool& handled) override {
        if (msg == 1025) trayMouse.push_back(l);
        handled = false;
        return 0;
    }
    std::vector<intptr_t> trayMouse;

  private:
    QString file_;
};

// Waits on an outside process (the X server, the tray host) with a deadline, never forever.
template <class F> bool within(int ms, F done) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the deadline, so one that already holds passes at once.
    // Events are processed in between because the states waited for reach Qt through its event
    // loop; sleeping alone would not let them change.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Samples every third pixel both ways, so a 100 by 100 image costs 34 by 34 reads. The result is a
// lower bound on the colours present, and a blank image gives 1.
int colours(const QImage& image) {
    QSet<QRgb> set;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            set.insert(image.pixel(x, y));
    return set.size();
}

TEST_F(XvfbChild, EveryWindowLayoutShowsInARealWindow) {
    const QString res = QString::fromStdString(test_paths::source("res/"));
    QDirIterator it(res, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    int shown = 0;
    while (it.hasNext()) {
        const QString rel = QDir(res).relativeFilePath(it.next());
        const auto outline = loadLayoutOutline(test_paths::source("res"), rel.toStdString());
        // Layouts that can't be read, or whose root is something other than a window, are passed
        // over without failing the test.
        if (!outline.ok || outline.rootKind != "Window") continue;
        SCOPED_TRACE(rel.toStdString());
        ShownWindow w(rel);
        ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 800))
            << w.lastError().toStdString();
        w.centerWindow();
        // Visible is not enough: the window must also be exposed, meaning the X server has put it
        // on the screen, before a capture can show its contents.
        ASSERT_TRUE(within(5000, [&] {
            return w.nativeWindow()->isVisible() && w.nativeWindow()->windowHandle()->isExposed();
        }));
        h::processEvents();
        // From the X server's screen, not from the widget: what a user sees.
        const QImage image = w.nativeWindow()->screen()->grabWindow(w.nativeWindow()->winId()).toImage();
        QString name = rel;
        // Makes a flat file name: "sub/a.xml" becomes "sub_a.xml" and then, less its
        // four-character extension, "sub_a".
        name.replace('/', '_').chop(4);
        ASSERT_TRUE(image.save(h::artifactPath("xvfb_" + name + ".png")));
        // A window that came up but painted nothing would show a single colour and fail here.
        EXPECT_GE(colours(image), 4);
        ++shown;
    }
    // Keeps the test from passing on an empty loop, such as when the resource folder isn't found.
    EXPECT_GE(shown, 1);
}

TEST_F(XvfbChild, MessageBoxRunsModallyInARealWindow) {
    // The script is set up before `run`, since a modal call doesn't return until something presses
    // the button.
    h::ModalScript script;
    script.thenClick("btn_ok");
    EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "restore_text"), 1);
}

TEST_F(XvfbChild, TrayIconWhereThereIsATrayAndNoneWhereThereIsNot) {
    ShownWindow w("msg.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    TrayIcon tray;
    if (expectTray()) {
        // The tray host was started just before this process and may still be claiming its place,
        // hence the long limit.
        ASSERT_TRUE(within(10000, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        EXPECT_TRUE(tray.create(&w, 107, "Velkaro"));
        EXPECT_TRUE(tray.isShown());
        // What a click on the icon delivers.
        emit tray.qtIcon()->activated(QSystemTrayIcon::Context);
        emit tray.qtIcon()->activated(QSystemTrayIcon::Trigger);
        h::processEvents();
        // Order counts too: the context activation must arrive as the right button's release, then
        // the trigger as the left one's.
        EXPECT_EQ(w.trayMouse, (std::vector<intptr_t>{WM_RBUTTONUP, WM_LBUTTONUP}));
    } else {
        EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
        EXPECT_FALSE(tray.create(&w, 107, "Velkaro"));
        EXPECT_TRUE(w.isVisible()); // the window stays reachable
    }
    // Reached on both branches, so removing must also work after a `create` that returned false.
    tray.remove();
    EXPECT_FALSE(tray.isShown());
}

} // namespace
} // namespace velkaro::ui
