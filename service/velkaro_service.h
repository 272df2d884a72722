// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running program on the session bus (org.velkaro.Velkaro1, described by
// org.velkaro.Velkaro1.xml beside this file; the adaptor is generated from it). Every method does
// what the same action on the configuration page does, through the page, so the page shows it at
// once; the properties are compared with what was last announced whenever something may have
// changed them, and PropertiesChanged carries the difference.
//
// Threads: everything here runs on the user-interface thread. The apply worker's progress and end
// and the readers' battery reports are posted here.

#include "profiles/app_rules.h"
#include "protocol/status_decoder.h"
#include "service/link_status.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

class AppProfileSwitcher;
class CMS_2_Page;
class DeviceFamilies;

inline constexpr const char* kServiceName = "org.velkaro.Velkaro1";
inline constexpr const char* kServicePath = "/org/velkaro/Velkaro1";
inline constexpr const char* kServiceInterface = "org.velkaro.Velkaro1";

// The named errors of the interface.
namespace service_error {
inline constexpr const char* kNoSuchProfile = "org.velkaro.Velkaro1.Error.NoSuchProfile";
inline constexpr const char* kFileUnreadable = "org.velkaro.Velkaro1.Error.FileUnreadable";
inline constexpr const char* kFileShort = "org.velkaro.Velkaro1.Error.FileShort";
inline constexpr const char* kSaveFailed = "org.velkaro.Velkaro1.Error.SaveFailed";
inline constexpr const char* kNoMouse = "org.velkaro.Velkaro1.Error.NoMouse";
inline constexpr const char* kBusy = "org.velkaro.Velkaro1.Error.Busy";
inline constexpr const char* kNoSuchRule = "org.velkaro.Velkaro1.Error.NoSuchRule";
inline constexpr const char* kInvalidName = "org.velkaro.Velkaro1.Error.InvalidName";
} // namespace service_error

// Remembers each link's last battery report for GetLinks and hands every report on. Called on the
// readers' threads.
class LinkBatteries final : public BatteryObserver {
  public:
    explicit LinkBatteries(BatteryObserver* next) : next_(next) {}
    void onBattery(LinkKind link, const StatusMeaning& meaning) override;
    std::optional<StatusMeaning> battery(LinkKind link) const;
    BatteryObserver* next() const { return next_; }

  private:
    BatteryObserver* next_;
    mutable std::mutex mutex_;
    std::array<std::optional<StatusMeaning>, 5> battery_;
};

class VelkaroService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString CurrentProfile READ currentProfile)
    Q_PROPERTY(QString Link READ link)
    Q_PROPERTY(int BatteryLevel READ batteryLevel)
    Q_PROPERTY(bool Charging READ charging)
    Q_PROPERTY(int DpiStage READ dpiStage)
    Q_PROPERTY(bool ApplyInProgress READ applyInProgress)
    Q_PROPERTY(QString DataFolder READ dataFolder)
    Q_PROPERTY(bool AppSwitching READ appSwitching)
    Q_PROPERTY(bool AppSwitchingAvailable READ appSwitchingAvailable)

  public:
    // The page must be started; families may be null (no HID). batteryNext is the observer the
    // page's decoder fed before (the main window's battery watch), or null.
    VelkaroService(CMS_2_Page& page, DeviceFamilies* families, BatteryObserver* batteryNext);
    ~VelkaroService() override;

    // Registers the object and asks for the well-known name. False (error filled) when the bus or
    // the name is not to be had: the program runs on without the interface.
    bool publish(const QDBusConnection& bus, QString* error = nullptr);

    // What the main window knows of the battery (its WM_BATTERY_STATUS).
    void setBattery(int level, bool charging);
    // Something may have changed: the properties that differ from the last announced ones are
    // announced.
    void refreshProperties();

    QString currentProfile() const;
    QString link() const;
    int batteryLevel() const;
    bool charging() const;
    int dpiStage() const;
    bool applyInProgress() const { return applyInProgress_; }
    QString dataFolder() const;
    bool appSwitching() const;
    bool appSwitchingAvailable() const;
    // The application profiles the interface reads and edits; null: none (the rules methods fail).
    void setAppSwitcher(AppProfileSwitcher* switcher);

  public Q_SLOTS:
    QStringList ListProfiles();
    QString GetProfile(const QString& name);
    void SelectProfile(const QString& name);
    uint ApplyProfile(const QString& name);
    QString ImportProfile(const QString& path);
    void ExportProfile(const QString& name, const QString& path);
    QStringList ListMacros();
    QString ImportMacro(const QString& path);
    void ExportMacro(const QString& name, const QString& path);
    QByteArray GetRecords(int& current, QByteArray& macros);
    velkaro::LinkStatusList GetLinks();
    bool GetAppRules(bool& keepCurrent, QString& defaultProfile, QStringList& applications,
                     QStringList& profiles, QList<bool>& broken);
    void SetAppSwitching(bool on);
    void AddAppRule(const QString& application, const QString& profile);
    void RemoveAppRule(uint index);
    void MoveAppRule(uint index, int offset);
    void SetDefaultProfile(const QString& name);

  Q_SIGNALS:
    void ApplyProgress(uint index, uint total, const QByteArray& command);

  private:
    struct PendingApply {
        uintptr_t ticket;
        QDBusMessage call;
        QDBusConnection connection;
    };
    void fail(const char* error, const std::string& message);
    // Refuses writing calls while a dialog of the program runs (it holds the stores' state).
    bool refuseWhileBusy();
    std::optional<int> profilePosition(const QString& name);
    bool checkRecordFile(const QString& path, size_t recordSize, std::string& file);
    void onApplyFinished(uintptr_t ticket, bool applied, size_t commandsSent, bool saved,
                         const std::string& saveError);
    QVariantMap properties() const;
    bool changeRules(const std::function<bool(AppRules&)>& change);

    CMS_2_Page& page_;
    DeviceFamilies* families_;
    AppProfileSwitcher* switcher_ = nullptr;
    LinkBatteries batteries_;
    int batteryLevel_ = -1;
    bool charging_ = false;
    bool applyInProgress_ = false;
    uintptr_t nextTicket_ = 1;
    std::vector<PendingApply> pending_;
    QVariantMap announced_;
    std::optional<QDBusConnection> bus_;
    bool published_ = false;
};

} // namespace velkaro
