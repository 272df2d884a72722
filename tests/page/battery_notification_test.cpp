// SPDX-License-Identifier: GPL-3.0-or-later
// The battery outside the page: the tray's tool tip follows the simulated mouse's battery, and a
// low battery is told once per discharge as a desktop notification, to a stand-in notification
// service (python3-dbusmock's notification_daemon template) on a private session bus of each test.
// Without a notification service nothing fails.

#include "common/private_session_bus.h"
#include "page_fixture.h"

#include "app/desktop_notifier.h"
#include "support/test_paths.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

namespace velkaro::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// One Notify as the service received it.
struct Notification {
    QString appName;
    QString icon;
    QString summary;
    QString body;
};

// A private dbus-daemon, with the stand-in notification service on it unless told otherwise.
class NotificationBus {
  public:
    explicit NotificationBus(bool withService = true)
        : service_(withService ? QStringLiteral("notification_daemon") : QString(), kService) {}

    const QString& error() const { return service_.error(); }
    const QString& address() const { return service_.address(); }

    std::vector<Notification> notifications() const {
        std::vector<Notification> out;
        for (const QVariantList& args : service_.methodCalls(kPath, QStringLiteral("Notify")))
            out.push_back({args.value(0).toString(), args.value(2).toString(), args.value(3).toString(),
                           args.value(4).toString()});
        return out;
    }

  private:
    testing::StandInService service_;
};

// The real window and page with the simulated 4K receiver, notifying on a private bus.
class BatteryNotificationTest : public PageFixture {
  protected:
    virtual bool withService() const { return true; }

    void SetUp() override {
        bus_ = std::make_unique<NotificationBus>(withService());
        ASSERT_TRUE(bus_->error().isEmpty()) << bus_->error().toStdString();
        h::application();
        ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res")));
        auto hid = std::make_unique<SimulatedHid>(deviceClock_);
        sim_ = hid.get();
        sim_->plug(FamilyId::Wireless4K);
        CMainWnd::Options options;
        options.hid = std::move(hid);
        options.notifications = std::make_unique<SimDeviceNotifications>(*sim_);
        options.pacing = &deviceClock_;
        options.dataFolder = data_.dataFolder();
        auto notifier = std::make_unique<DBusDesktopNotifier>(
            QStringLiteral("Velkaro"),
            QString::fromStdString(test_paths::source("res/skins/app_icon_64.png")), bus_->address());
        notifier_ = notifier.get();
        options.notifier = std::move(notifier);
        window_ = std::make_unique<CMainWnd>(std::move(options));
        ASSERT_TRUE(window_->create(nullptr, QString(), ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 0, 800, 572));
        ASSERT_TRUE(waitFor([&] { return page().anyLinkOnline(); }))
            << "the simulated mouse was not recognised";
    }

    void TearDown() override {
        PageFixture::TearDown();
        bus_.reset();
    }

    QString toolTip() { return window().tray().toolTip(); }

    // The mouse reports a new level; returns once the tray shows it.
    void battery(int level, bool charging, const QString& shown) {
        sim_->setBattery(level, charging);
        EXPECT_TRUE(waitFor([&] { return toolTip() == shown; }))
            << "tool tip " << toolTip().toStdString() << ", wanted " << shown.toStdString();
    }

    // The notifications so far, once there are `count` of them or `patience` is up; a check that
    // none came waits briefly, as one would have been sent with the tool tip already shown.
    size_t notified(size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        waitFor([&] { return bus_->notifications().size() >= count; }, patience);
        return bus_->notifications().size();
    }

    std::unique_ptr<NotificationBus> bus_;
    DBusDesktopNotifier* notifier_ = nullptr;
};

TEST_F(BatteryNotificationTest, TheTrayShowsTheBatteryAndALowBatteryIsToldOncePerDischarge) {
    battery(80, false, QStringLiteral("Velkaro 80%"));
    EXPECT_EQ(notified(0), 0u);

    battery(14, false, QStringLiteral("Velkaro 14%"));
    ASSERT_EQ(notified(1), 1u);
    const Notification n = bus_->notifications().front();
    EXPECT_EQ(n.appName, QStringLiteral("Velkaro"));
    EXPECT_EQ(n.summary, QStringLiteral("Velkaro"));
    EXPECT_EQ(n.body, QStringLiteral("The mouse's battery is at 14%. Connect its cable to charge it."));
    EXPECT_TRUE(n.icon.startsWith(QStringLiteral("file:///"))) << n.icon.toStdString();
    EXPECT_TRUE(n.icon.endsWith(QStringLiteral("/res/skins/app_icon_64.png"))) << n.icon.toStdString();
    EXPECT_TRUE(waitFor([&] { return notifier_->lastId() != 0; })) << "the service answered";

    battery(12, false, QStringLiteral("Velkaro 12%"));
    EXPECT_EQ(notified(2, std::chrono::milliseconds(300)), 1u) << "once per discharge";

    battery(50, true, QStringLiteral("Velkaro 50%, Charging"));
    battery(14, false, QStringLiteral("Velkaro 14%"));
    EXPECT_EQ(notified(2), 2u) << "charging started a new discharge";

    battery(16, false, QStringLiteral("Velkaro 16%"));
    battery(15, false, QStringLiteral("Velkaro 15%"));
    EXPECT_EQ(notified(3), 3u) << "above 15 % and back down";

    // Without a mouse the tray shows only the name.
    sim_->unplug(FamilyId::Wireless4K);
    EXPECT_TRUE(waitFor([&] { return toolTip() == QStringLiteral("Velkaro"); })) << toolTip().toStdString();
}

class BatteryWithoutNotificationService : public BatteryNotificationTest {
  protected:
    bool withService() const override { return false; }
};

TEST_F(BatteryWithoutNotificationService, ALowBatteryGoesNowhereAndNothingFails) {
    battery(14, false, QStringLiteral("Velkaro 14%"));
    // The error answer of the bus comes and goes; the window carries on.
    for (int i = 0; i < 20; ++i) {
        h::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(notifier_->lastId(), 0u);
    battery(60, true, QStringLiteral("Velkaro 60%, Charging"));
    EXPECT_TRUE(page().anyLinkOnline());
}

TEST(DBusDesktopNotifier, WithoutABusItRefusesAndWithAServiceItIsAnswered) {
    h::application();
    DBusDesktopNotifier unreachable(QStringLiteral("Velkaro"), {},
                                    QStringLiteral("unix:path=/nonexistent/velkaro-bus"));
    EXPECT_FALSE(unreachable.notify(QStringLiteral("Velkaro"), QStringLiteral("nowhere")));

    NotificationBus bus;
    ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
    {
        DBusDesktopNotifier notifier(QStringLiteral("Velkaro"), {}, bus.address());
        EXPECT_TRUE(notifier.notify(QStringLiteral("Title"), QStringLiteral("Body")));
        const QDeadlineTimer deadline(5000);
        while (notifier.lastId() == 0 && !deadline.hasExpired()) {
            h::processEvents();
            QThread::msleep(5);
        }
        EXPECT_NE(notifier.lastId(), 0u);
        // A notification on its way when the notifier goes is answered harmlessly.
        EXPECT_TRUE(notifier.notify(QStringLiteral("Title"), QStringLiteral("Again")));
    }
    for (int i = 0; i < 20; ++i)
        h::processEvents();
    const auto all = bus.notifications();
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all[0].summary, QStringLiteral("Title"));
    EXPECT_EQ(all[0].icon, QString()) << "no icon given, none sent";
}

} // namespace
} // namespace velkaro::test
