// SPDX-License-Identifier: GPL-3.0-or-later
// velkaro-cli's client of the utility's bus interface, on the proxy generated from the interface's
// description (service/org.velkaro.Velkaro1.xml).
#include "cli/program_link.h"

#include "service/link_status.h"
#include "velkaro1_interface.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cstring>

namespace velkaro::cli {

namespace {

// Reaches the running utility over the session bus and serves the ProgramLink calls through a
// generated proxy. find comes first: it returns a link only when the service is registered and
// works on the same data folder, and it sets up the QCoreApplication and the type registration
// that later calls rely on. Apart from apply and link, the calls send a request, block until the
// reply is in, and let ok turn a failure into false plus a reason. apply runs an event loop
// instead, so that progress signals arrive while the utility works.
constexpr const char* kName = "org.velkaro.Velkaro1";
constexpr const char* kPath = "/org/velkaro/Velkaro1";
// An apply takes about 1.5 s per command; a profile full of macros takes a minute or two.
constexpr int kApplyTimeoutMs = 10 * 60 * 1000;

// The same folder however it is spelt (a link, "..", a missing trailing "/").
QString canonicalFolder(const QString& folder) {
    // canonicalFilePath resolves links but gives an empty string for a folder that does not exist;
    // the fallback then only tidies the text, for example "/a/../b/" to "/b".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

// The bytes are the records' memory image, so both ends must agree on the record layout. The count
// rounds down: with records of 100 bytes, 250 bytes give two and the last 50 are ignored. memcpy
// is used because the byte array need not be aligned for Record.
template <class Record> std::vector<Record> recordsOf(const QByteArray& bytes) {
    std::vector<Record> out(size_t(bytes.size()) / sizeof(Record));
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), bytes.constData(), out.size() * sizeof(Record));
    return out;
}

// Call it only on a finished reply, since an unfinished one counts as not valid. A reply whose
// types differ from the expected ones also fails here.
template <class Reply> bool ok(const Reply& reply, std::string& error) {
    if (reply.isValid()) return true;
    error = reply.error().message().toStdString();
    if (error.empty()) error = "the utility did not answer";
    return false;
}

class DBusProgramLink final : public ProgramLink {
  public:
    explicit DBusProgramLink(const QDBusConnection& bus)
        : proxy_(QString::fromLatin1(kName), QString::fromLatin1(kPath), bus) {}

    OrgVelkaroVelkaro1Interface& proxy() { return proxy_; }

    bool records(std::vector<ProfileRecord>& profiles, int& current, std::vector<MacroRecord>& macros,
                 std::string& error) override {
        QDBusPendingReply<QByteArray, int, QByteArray> reply = proxy_.GetRecords();
        reply.waitForFinished();
        if (!ok(reply, error)) return false;
        profiles = recordsOf<ProfileRecord>(reply.argumentAt<0>());
        current = reply.argumentAt<1>();
        macros = recordsOf<MacroRecord>(reply.argumentAt<2>());
        // current is a position in profiles, so with three profiles only 0 to 2 pass. The output
        // arguments are already overwritten by now and must not be used after false.
        if (profiles.empty() || current < 0 || size_t(current) >= profiles.size()) {
            error = "the utility sent no usable profile list";
            return false;
        }
        return true;
    }

    bool importProfile(const std::string& path, std::string& name, std::string& error) override {
        QDBusPendingReply<QString> reply = proxy_.ImportProfile(QString::fromStdString(path));
        reply.waitForFinished();
        if (!ok(reply, error)) return false;
        name = reply.value().toStdString();
        return true;
    }

    bool importMacro(const std::string& path, std::string& name, std::string& error) override {
        QDBusPendingReply<QString> reply = proxy_.ImportMacro(QString::fromStdString(path));
        reply.waitForFinished();
        if (!ok(reply, error)) return false;
        name = reply.value().toStdString();
        return true;
    }

    bool links(std::vector<ProgramLinkRow>& rows, std::string& error) override {
        QDBusPendingReply<LinkStatusList> reply = proxy_.GetLinks();
        reply.waitForFinished();
        if (!ok(reply, error)) return false;
        rows.clear();
        for (const LinkStatus& s : reply.value())
            rows.push_back({s.link.toStdString(), s.present, s.online, s.battery.toStdString(), s.level});
        return true;
    }

    std::string link() override {
        // A property read has no error argument: a failed read yields an empty string, which also
        // becomes "none".
        const QString link = proxy_.link();
        return link.isEmpty() ? "none" : link.toStdString();
    }

    bool apply(const std::string& name, const Progress& progress, unsigned& commandsSent,
               std::string& error) override {
        // The connection ends when receiver is destroyed, so the lambda's reference to progress is
        // not used after apply returns.
        QObject receiver;
        QObject::connect(&proxy_, &OrgVelkaroVelkaro1Interface::ApplyProgress, &receiver,
                         [&progress](uint index, uint total, const QByteArray& command) {
                             if (progress)
                                 progress(index, total, std::vector<uint8_t>(command.begin(), command.end()));
                         });
        // Has to be set before the call it is meant for, and stays in force for later calls on
        // this proxy.
        proxy_.setTimeout(kApplyTimeoutMs);
        QDBusPendingReply<uint> reply = proxy_.ApplyProfile(QString::fromStdString(name));
        QDBusPendingCallWatcher watcher(reply);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // waitForFinished would hold this thread and delay the progress reports until the end; the
        // loop delivers each signal as it comes. A reply that is already in needs no loop.
        if (!watcher.isFinished()) loop.exec();
        // Progress signals sent before the reply may still be queued.
        QCoreApplication::processEvents();
        if (!ok(reply, error)) return false;
        commandsSent = reply.value();
        return true;
    }

    bool appRules(AppRules& rules, std::vector<bool>& broken, std::string& error) override {
        QDBusPendingReply<bool, bool, QString, QStringList, QStringList, QList<bool>> reply =
            proxy_.GetAppRules();
        reply.waitForFinished();
        if (!ok(reply, error)) return false;
        rules = AppRules{};
        rules.enabled = reply.argumentAt<0>();
        rules.keepCurrent = reply.argumentAt<1>();
        rules.defaultProfile = reply.argumentAt<2>().toStdU16String();
        const QStringList apps = reply.argumentAt<3>();
        const QStringList profiles = reply.argumentAt<4>();
        const QList<bool> flags = reply.argumentAt<5>();
        broken.clear();
        // The lists run in parallel, so the shorter of the two ends the loop, and a missing flag
        // counts as not broken: three applications, two profiles and one flag give two rules, the
        // second not broken.
        for (qsizetype i = 0; i < apps.size() && i < profiles.size(); ++i) {
            rules.rules.push_back({apps[i].toStdU16String(), profiles[i].toStdU16String()});
            broken.push_back(i < flags.size() && flags[i]);
        }
        return true;
    }

    bool setAppSwitching(bool on, std::string& error) override {
        return done(proxy_.SetAppSwitching(on), error);
    }
    bool addAppRule(const std::string& application, const std::string& profile, std::string& error) override {
        return done(proxy_.AddAppRule(QString::fromStdString(application), QString::fromStdString(profile)),
                    error);
    }
    bool removeAppRule(unsigned index, std::string& error) override {
        return done(proxy_.RemoveAppRule(index), error);
    }
    bool setDefaultProfile(const std::string& name, std::string& error) override {
        return done(proxy_.SetDefaultProfile(QString::fromStdString(name)), error);
    }

  private:
    static bool done(QDBusPendingReply<> reply, std::string& error) {
        reply.waitForFinished();
        return ok(reply, error);
    }
    OrgVelkaroVelkaro1Interface proxy_;
};

} // namespace

std::unique_ptr<ProgramLink> ProgramLink::find(const std::string& dataFolder) {
    // No bus of the user's session: none is started for a command (libdbus would autolaunch one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))) return nullptr;
    }
    // QCoreApplication refers to argc and argv for its whole life, so they are static and not
    // locals of this call.
    static int argc = 1;
    static char name[] = "velkaro-cli";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv); // for the whole run
    registerLinkStatusType();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return nullptr;
    // Asked of the bus itself before the proxy is used, because a call to an absent name could
    // make the bus start the service.
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kName)).value()) return nullptr;
    auto link = std::make_unique<DBusProgramLink>(bus);
    // A utility of another data folder (another VELKARO_DATA_DIR) is not this command's business.
    const QString folder = link->proxy().dataFolder();
    if (folder.isEmpty() || canonicalFolder(folder) != canonicalFolder(QString::fromStdString(dataFolder)))
        return nullptr;
    return link;
}

} // namespace velkaro::cli
