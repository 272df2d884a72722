// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/velkaro_service.h"

#include "keys/active_keyboard_layout.h"
#include "keys/key_names.h"
#include "links/device_family.h"
#include "page/cms_2_page.h"
#include "platform/atomic_file.h"
#include "platform/debug_log.h"
#include "profiles/profile_files.h"
#include "profiles/unique_names.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "protocol/link_table.h"
#include "service/app_profile_switcher.h"
#include "service/profile_view.h"
#include "service/velkaro1_adaptor.h"
#include "texts/utf16.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace velkaro {

namespace {

// Puts the page, its stores and its worker on the session bus: a call reads or changes them and
// ends in a value or in an error reply sent through fail. Clients follow changes through
// refreshProperties, which compares the properties with those last announced and signals the
// difference, so code that changes one of them calls it afterwards. The worker reports the
// progress and end of an apply on its own thread; both are queued to this object's thread, which
// alone touches the list of waiting callers. ApplyProfile holds its reply back until the end
// report with the same ticket arrives.
QString fromField(std::u16string_view field) {
    return QString::fromStdU16String(std::u16string(field));
}

// Has no default case, so the compiler can warn when a state is added; a value outside the
// enumeration gives the empty word.
const char* batteryWord(BatteryState state) {
    switch (state) {
    case BatteryState::Full:
        return "full";
    case BatteryState::Charging:
        return "charging";
    case BatteryState::OnBattery:
        return "battery";
    }
    return "";
}

// The order of the rows GetLinks returns.
constexpr LinkKind kLinkOrder[] = {LinkKind::Wired, LinkKind::Wireless2G4, LinkKind::Wireless4K,
                                   LinkKind::Wireless4KAlt, LinkKind::BluetoothLE};

// Searches linkOf backwards. A link to which no family maps gives nullopt, and GetLinks then
// judges presence by the online state.
std::optional<FamilyId> familyOf(LinkKind link) {
    for (FamilyId f : kAllFamilies)
        if (linkOf(f) == link) return f;
    return std::nullopt;
}

// Copies the records back to back as they lie in memory, so three of them give 3 * sizeof(Record)
// bytes in this machine's byte order. Record must be trivially copyable. An empty vector may have
// a null data pointer, which memcpy must not be given.
template <class Record> QByteArray recordBytes(const std::vector<Record>& records) {
    QByteArray out;
    out.resize(qsizetype(records.size() * sizeof(Record)));
    if (!records.empty()) std::memcpy(out.data(), records.data(), records.size() * sizeof(Record));
    return out;
}

} // namespace

// Keeps the report for GetLinks and passes it on. The lock ends before the next observer is
// called, so that one may ask battery() without a deadlock.
void LinkBatteries::onBattery(LinkKind link, const StatusMeaning& meaning) {
    {
        std::lock_guard lock(mutex_);
        battery_[size_t(link)] = meaning;
    }
    if (next_) next_->onBattery(link, meaning);
}

// Returns a copy made under the lock, so the caller holds nothing that a later report could
// change.
std::optional<StatusMeaning> LinkBatteries::battery(LinkKind link) const {
    std::lock_guard lock(mutex_);
    return battery_[size_t(link)];
}

// Takes the decoder's observer place and forwards each report to batteryNext, which the destructor
// puts back. The hooks given to the worker capture this object, so it has to clear them before it
// goes.
VelkaroService::VelkaroService(CMS_2_Page& page, DeviceFamilies* families, BatteryObserver* batteryNext)
    : page_(page), families_(families), batteries_(batteryNext) {
    registerLinkStatusType();
    new Velkaro1Adaptor(this); // owned by this object, as Qt D-Bus adaptors are
    page_.decoder().setBatteryObserver(&batteries_);
    // Worker thread: only posts to this object's thread.
    page_.worker().setProgress([this](const ApplyStep& step) {
        // Copied now, because the step is only borrowed for this callback and the lambda below
        // runs later on another thread.
        QByteArray command;
        // Takes length + 2 bytes but never more than the buffer holds: a length of 6 gives 8
        // bytes. A step without a command is reported with an empty array.
        if (step.command)
            command = QByteArray(reinterpret_cast<const char*>(step.command->bytes.data()),
                                 qsizetype(std::min(step.command->bytes.size(), step.command->length + 2)));
        const uint index = uint(step.index);
        const uint total = uint(step.total);
        QMetaObject::invokeMethod(
            this,
            [this, index, total, command] {
                // Only a step before the end turns the flag on; a report with index equal to total
                // leaves it as it is. The property change goes out before the signal, so clients
                // see the apply as running when its first step arrives.
                if (!applyInProgress_ && index < total) {
                    applyInProgress_ = true;
                    refreshProperties();
                }
                emit ApplyProgress(index, total, command);
            },
            Qt::QueuedConnection);
    });
    page_.worker().setFinished([this](uintptr_t ticket, bool applied, const ApplyResult& result) {
        // Read at once and carried along as a copy, since a later save could replace the store's
        // text before the queued call runs.
        const std::string saveError = result.saved ? std::string() : page_.store().saveError();
        const size_t sent = result.commandsSent;
        const bool saved = result.saved;
        // Captures copies of all it needs; a reference to result would dangle by the time this
        // object's thread gets to it.
        QMetaObject::invokeMethod(
            this, [=, this] { onApplyFinished(ticket, applied, sent, saved, saveError); },
            Qt::QueuedConnection);
    });
    // The starting point for refreshProperties: only what differs from these values later counts
    // as a change.
    announced_ = properties();
}

// Takes back in turn what the constructor and publish set up. The page must still exist here, as
// its worker and decoder are used.
VelkaroService::~VelkaroService() {
    // The worker has stopped by now (the main window ends the page first), so no callback is in flight.
    page_.worker().setProgress({});
    page_.worker().setFinished({});
    // A caller still waiting for its apply learns that it will not come, instead of waiting for a timeout.
    for (const PendingApply& p : pending_)
        QDBusConnection(p.connection)
            .send(p.call.createErrorReply(
                QString::fromLatin1(service_error::kNoMouse),
                QStringLiteral("the utility ended before it could tell how the apply went")));
    pending_.clear();
    // batteries_ is a member and ends with this object, so the decoder must stop pointing at it
    // first.
    page_.decoder().setBatteryObserver(batteries_.next());
    // bus_ alone proves nothing, since publish sets it before it can still fail.
    if (published_ && bus_) {
        bus_->unregisterObject(QString::fromLatin1(kServicePath));
        bus_->unregisterService(QString::fromLatin1(kServiceName));
    }
}

// Registers the object first and the name second, so a client that sees the name appear finds the
// object already there. On failure nothing stays registered, and error, which may be null,
// receives the reason.
bool VelkaroService::publish(const QDBusConnection& bus, QString* error) {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!bus.isConnected()) return failed(QStringLiteral("no session bus"));
    bus_ = bus;
    if (!bus_->registerObject(QString::fromLatin1(kServicePath), this))
        return failed(QStringLiteral("the object path is taken"));
    // Not queued: a second program of another data folder on the same bus runs without the name.
    const auto reply = bus_->interface()->registerService(QString::fromLatin1(kServiceName),
                                                          QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Without the name the object is taken back as well, so a failed publish leaves no path
        // behind on the connection.
        bus_->unregisterObject(QString::fromLatin1(kServicePath));
        return failed(
            QStringLiteral("the name %1 is owned by another program").arg(QLatin1String(kServiceName)));
    }
    published_ = true;
    // Changes made before this point were not sent to anybody. Clients read the first values
    // themselves and are told of differences from here on.
    announced_ = properties();
    return true;
}

// ---- properties ----

QString VelkaroService::currentProfile() const {
    const SettingsStore& store = page_.store();
    return fromField(fieldText(store.profileAt(size_t(store.currentProfile())).name));
}

// Asks the link table which link a command would take now. The reset command is built only for
// that question and is not sent here.
QString VelkaroService::link() const {
    const std::optional<LinkKind> via = linkForCommand(page_.links(), buildResetCommand());
    return via && page_.anyLinkOnline() ? QString::fromLatin1(linkFacts(*via).name) : QStringLiteral("none");
}

// The last level is kept while no link is online but hidden behind -1, so it shows again once a
// link is back, even before a new report.
int VelkaroService::batteryLevel() const {
    return page_.anyLinkOnline() ? batteryLevel_ : -1;
}

bool VelkaroService::charging() const {
    return page_.anyLinkOnline() && charging_;
}

// Stored from 0, shown from 1, as in the profile texts.
int VelkaroService::dpiStage() const {
    return page_.store().currentCopy().dpiStage + 1;
}

QString VelkaroService::dataFolder() const {
    return QString::fromStdString(page_.store().folder());
}

// refreshProperties looks at nothing but this map, so a property must be listed here, under its
// bus name, for its changes to be announced.
QVariantMap VelkaroService::properties() const {
    return {{QStringLiteral("CurrentProfile"), currentProfile()},
            {QStringLiteral("Link"), link()},
            {QStringLiteral("BatteryLevel"), batteryLevel()},
            {QStringLiteral("Charging"), charging()},
            {QStringLiteral("DpiStage"), dpiStage()},
            {QStringLiteral("ApplyInProgress"), applyInProgress_}};
}

void VelkaroService::setBattery(int level, bool charging) {
    batteryLevel_ = level;
    charging_ = charging;
    refreshProperties();
}

// Sends one signal with just the properties that differ. If only the stage went from 2 to 3, the
// signal carries DpiStage alone; if nothing changed, none is sent, so calling this too often does
// no harm.
void VelkaroService::refreshProperties() {
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    // Moved forward even when there is no bus to tell, so the next comparison starts from the
    // present values.
    announced_ = now;
    if (!published_ || !bus_) return;
    // Qt D-Bus does not send this standard signal for adaptor properties by itself, so it is built
    // by hand.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kServicePath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument names properties whose new value the client would have to fetch; it is
    // empty because the values are sent along.
    signal << QString::fromLatin1(kServiceInterface) << changed << QStringList();
    bus_->send(signal);
}

bool VelkaroService::appSwitching() const {
    return switcher_ && switcher_->rules().enabled;
}

bool VelkaroService::appSwitchingAvailable() const {
    return switcher_ && switcher_->available();
}

// A null switcher is allowed: both application switching properties are then false and changeRules
// refuses.
void VelkaroService::setAppSwitcher(AppProfileSwitcher* switcher) {
    switcher_ = switcher;
    if (switcher_) connect(switcher_, &AppProfileSwitcher::changed, this, [this] { refreshProperties(); });
    refreshProperties();
}

// ---- helpers ----

void VelkaroService::fail(const char* error, const std::string& message) {
    // Outside a bus call there is nobody to answer, so the message is dropped. After an error
    // reply Qt sends no normal one, and whatever the method then returns is a mere placeholder.
    if (calledFromDBus()) sendErrorReply(QString::fromLatin1(error), QString::fromStdString(message));
}

// True means that the error has already been sent and the caller just returns. Methods that use it
// ask before anything else, so a refused call changes nothing.
bool VelkaroService::refuseWhileBusy() {
    if (QApplication::activeModalWidget() == nullptr) return false;
    fail(service_error::kBusy, "a dialog of the program is open; close it and try again");
    return true;
}

// An empty name means the current profile. On nullopt the error has already been sent, so callers
// must not send another.
std::optional<int> VelkaroService::profilePosition(const QString& name) {
    const SettingsStore& store = page_.store();
    if (name.isEmpty()) return store.currentProfile();
    const std::optional<size_t> found = store.findNamePosition(name.toStdU16String());
    if (!found) {
        fail(service_error::kNoSuchProfile, "no profile named \"" + name.toStdString() + "\"");
        return std::nullopt;
    }
    return int(*found);
}

// The caller's file, refused before anything changes: a relative path (this program's folder is
// not the caller's), anything but a regular file, and a file shorter than one record. No more than
// one record is read.
bool VelkaroService::checkRecordFile(const QString& path, size_t recordSize, std::string& file) {
    file = path.toStdString();
    if (!QFileInfo(path).isAbsolute()) {
        fail(service_error::kFileUnreadable, file + ": not an absolute path");
        return false;
    }
    std::vector<std::byte> bytes;
    // The record size is also the read limit, so a longer file passes with its first record and a
    // huge one costs no memory.
    switch (readFile(file, bytes, recordSize)) {
    case ReadStatus::Ok:
        break;
    case ReadStatus::Missing:
        fail(service_error::kFileUnreadable, file + ": no such file");
        return false;
    case ReadStatus::NotRegular:
        fail(service_error::kFileUnreadable, file + ": not a regular file");
        return false;
    case ReadStatus::Failed:
        fail(service_error::kFileUnreadable, file + ": cannot be read");
        return false;
    }
    // Reading succeeds on a short file too, so the length needs its own test: one byte less than a
    // record is refused.
    if (bytes.size() < recordSize) {
        fail(service_error::kFileShort, file + ": " + std::to_string(bytes.size()) +
                                            " bytes, shorter than one record (" + std::to_string(recordSize) +
                                            " bytes)");
        return false;
    }
    return true;
}

// ---- methods ----

QStringList VelkaroService::ListProfiles() {
    QStringList names;
    for (const std::u16string& name : page_.store().profileNames())
        names << fromField(name);
    return names;
}

// Changes nothing and so is answered even while a dialog is open.
QString VelkaroService::GetProfile(const QString& name) {
    const std::optional<int> position = profilePosition(name);
    if (!position) return {};
    const TextLookup& texts = ui::ResourceManager::instance().texts();
    const cli::KeyNamer keyName = [&texts](uint8_t code) {
        // Asks for the layout at each key, so the names follow the keyboard layout active at the
        // time of the call.
        return keyNameFromUsage(code, activeKeyboardLayout(), texts);
    };
    cli::JsonWriter json;
    const SettingsStore& store = page_.store();
    cli::profileJson(json, store.profileAt(size_t(*position)), *position == store.currentProfile(), texts,
                     keyName);
    return QString::fromStdString(json.str());
}

void VelkaroService::SelectProfile(const QString& name) {
    if (refuseWhileBusy()) return;
    const std::optional<int> position = profilePosition(name);
    if (!position) return;
    page_.chooseProfile(*position);
    refreshProperties();
}

// On the bus the 0 returned at the end is never sent: the real reply, the number of commands,
// comes from onApplyFinished or, if the program ends first, as an error from the destructor. Early
// returns have had their error sent by then.
uint VelkaroService::ApplyProfile(const QString& name) {
    if (refuseWhileBusy()) return 0;
    const std::optional<int> position = profilePosition(name);
    if (!position) return 0;
    if (!page_.anyLinkOnline()) {
        fail(service_error::kNoMouse, "no mouse found on any link");
        return 0;
    }
    // Selected as the list selects, but with one apply of all of it, whose end is the reply.
    page_.chooseProfile(*position, false);
    // Has to be set before the worker is asked below, so that this apply covers the whole profile.
    page_.store().setFullApplyPending();
    const uintptr_t ticket = nextTicket_++;
    // A call from inside the program leaves no entry, and onApplyFinished then finds nobody to
    // answer.
    if (calledFromDBus()) {
        setDelayedReply(true);
        // The message and connection are valid only during the call, so copies are kept for the
        // later reply.
        pending_.push_back({ticket, message(), connection()});
    }
    page_.worker().forwardApplyNow(ticket);
    refreshProperties();
    return 0;
}

// Runs on this object's thread for every finished apply, including those no bus caller asked for.
// The progress flag is cleared for all of them, but only a ticket found in pending_ gets a reply.
void VelkaroService::onApplyFinished(uintptr_t ticket, bool applied, size_t commandsSent, bool saved,
                                     const std::string& saveError) {
    if (applyInProgress_) {
        applyInProgress_ = false;
        refreshProperties();
    }
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const PendingApply& p) { return p.ticket == ticket; });
    if (it == pending_.end()) return;
    // Copied out because erase invalidates the iterator, and the reply still needs the message and
    // connection.
    const PendingApply call = *it;
    pending_.erase(it);
    QDBusMessage reply;
    // The order matters: an apply that never reached a mouse is reported as that, whatever became
    // of the save. The command count goes out only when both worked.
    if (!applied)
        reply = call.call.createErrorReply(QString::fromLatin1(service_error::kNoMouse),
                                           QStringLiteral("no mouse found on any link"));
    else if (!saved)
        reply = call.call.createErrorReply(
            QString::fromLatin1(service_error::kSaveFailed),
            QString::fromStdString("the profile was sent but the settings could not be saved: " + saveError));
    else
        reply = call.call.createReply(QVariant::fromValue(uint(commandsSent)));
    QDBusConnection(call.connection).send(reply);
}

// Checks the file, imports into the stores, saves, and only then shows the profile in the page's
// list. Each failure after the import removes what it added, so the caller can simply try again.
QString VelkaroService::ImportProfile(const QString& path) {
    if (refuseWhileBusy()) return {};
    std::string file;
    if (!checkRecordFile(path, sizeof(ProfileRecord), file)) return {};
    SettingsStore& store = page_.store();
    MacroStore& macros = page_.macros();
    const ProfileImportResult result = velkaro::importProfile(file, store, macros);
    if (!result.ok()) {
        fail(result.status == FileStatus::TooShort ? service_error::kFileShort
                                                   : service_error::kFileUnreadable,
             result.message);
        return {};
    }
    // Nothing stays of an import that could not be saved.
    auto undo = [&] {
        std::vector<int> made = result.macroPositions;
        // Highest position first, as each removal moves the later macros down: with 3 and 5,
        // removing 3 first would leave the second one at 4.
        std::sort(made.rbegin(), made.rend());
        for (int m : made)
            macros.removeMacro(m);
        store.removeProfile(result.position);
    };
    // With macros, both files were saved as one change or neither was.
    if (!result.saved) {
        undo();
        fail(service_error::kSaveFailed, "the import was not saved: " + result.saveError);
        return {};
    }
    // With macros the settings were already written together with them, so the first test skips a
    // second save. Without macros they are written here.
    if (result.macroPositions.empty() && !store.saveSettings()) {
        // Fetched before the undo changes the store again.
        const std::string why = store.saveError();
        undo();
        (void)macros.saveIfChanged();
        fail(service_error::kSaveFailed, "cannot write " + store.settingsPath() + ": " + why);
        return {};
    }
    // Comes after the save, so the page never lists a profile that is taken away again.
    page_.listAddedProfile(result.position);
    refreshProperties();
    return fromField(result.name);
}

// An empty name exports the current profile. The profile is only read, so an open dialog does not
// matter.
void VelkaroService::ExportProfile(const QString& name, const QString& path) {
    const std::optional<int> position = profilePosition(name);
    if (!position) return;
    if (!QFileInfo(path).isAbsolute())
        return fail(service_error::kSaveFailed, path.toStdString() + ": not an absolute path");
    const FileResult result =
        velkaro::exportProfile(path.toStdString(), page_.store().profileAt(size_t(*position)));
    if (!result.ok()) fail(service_error::kSaveFailed, result.message);
}

QStringList VelkaroService::ListMacros() {
    QStringList names;
    for (const MacroRecord& macro : page_.macros().macros())
        names << fromField(fieldText(macro.name));
    return names;
}

QString VelkaroService::ImportMacro(const QString& path) {
    if (refuseWhileBusy()) return {};
    std::string file;
    if (!checkRecordFile(path, sizeof(MacroRecord), file)) return {};
    MacroStore& macros = page_.macros();
    const MacroImportResult result = velkaro::importMacro(file, macros);
    if (!result.ok()) {
        fail(result.status == FileStatus::TooShort ? service_error::kFileShort
                                                   : service_error::kFileUnreadable,
             result.message);
        return {};
    }
    if (!result.saved) {
        // Must be read before the second save below, which can replace the text.
        const std::string why = macros.saveError();
        // Takes the macro out of memory and then saves again, so that list and file agree.
        macros.removeMacro(result.position);
        (void)macros.saveIfChanged();
        fail(service_error::kSaveFailed, "cannot write " + macros.macroPath() + ": " + why);
        return {};
    }
    return fromField(result.name);
}

// Works on the live list by reference. An empty name has no special meaning here, as there is no
// current macro.
void VelkaroService::ExportMacro(const QString& name, const QString& path) {
    const std::vector<MacroRecord>& list = page_.macros().macros();
    const std::optional<size_t> found = findNamePosition(list, name.toStdU16String());
    if (!found) return fail(service_error::kNoSuchProfile, "no macro named \"" + name.toStdString() + "\"");
    if (!QFileInfo(path).isAbsolute())
        return fail(service_error::kSaveFailed, path.toStdString() + ": not an absolute path");
    const FileResult result = velkaro::exportMacro(path.toStdString(), list[*found]);
    if (!result.ok()) fail(service_error::kSaveFailed, result.message);
}

// Returns the profile records and fills macros with the macro records, both as raw bytes. current
// is a position among the profiles: that record begins at current * sizeof(ProfileRecord) in the
// returned array.
QByteArray VelkaroService::GetRecords(int& current, QByteArray& macros) {
    const SettingsStore& store = page_.store();
    current = store.currentProfile();
    macros = recordBytes(page_.macros().macros());
    return recordBytes(store.profilesCopy());
}

// Builds one row per link, online or not, from the flags in LinkState, the device families and the
// last battery reports.
LinkStatusList VelkaroService::GetLinks() {
    LinkStatusList out;
    LinkState& links = page_.links();
    for (LinkKind kind : kLinkOrder) {
        LinkStatus s;
        s.link = QString::fromLatin1(linkFacts(kind).name);
        if (kind == LinkKind::Wired) {
            // Only state 1 counts as online for the cable, whereas the other links count any value
            // but 0.
            s.online = links.wiredState.load() == 1;
        } else if (kind == LinkKind::BluetoothLE) {
            s.online = links.bleOnline.load() != 0;
        } else {
            const std::atomic<int32_t>* flag = onlineFlagOf(links, kind);
            // A link without a flag counts as offline.
            s.online = flag != nullptr && flag->load() != 0;
        }
        const std::optional<FamilyId> family = familyOf(kind);
        // A link is present if its family has at least one configuration, even while it is
        // offline. Without a family or the family list, being online is the only sign there is.
        s.present = family && families_ ? families_->family(*family).configCount() > 0 : s.online;
        // Reports stay stored after a link drops, so the battery fields are filled only while it
        // is online and keep their defaults otherwise.
        if (s.online) {
            if (const std::optional<StatusMeaning> b = batteries_.battery(kind)) {
                s.battery = QString::fromLatin1(batteryWord(b->battery));
                // A full battery is given as 100. While charging, or when the report shows no
                // level, the level stays at -1.
                if (b->battery == BatteryState::Full) s.level = 100;
                if (b->battery == BatteryState::OnBattery && b->showsLevel) s.level = b->level;
            }
        }
        out << s;
    }
    return out;
}

// ---- application profiles ----

bool VelkaroService::changeRules(const std::function<bool(AppRules&)>& change) {
    // The one way in which the bus methods change the rules: copy, edit, save, announce. change
    // must send its own error before it returns false, since nothing is sent for it here.
    if (!switcher_) {
        fail(service_error::kSaveFailed, "application profiles are not available in this program");
        return false;
    }
    // A copy, so an edit that is refused halfway leaves the switcher's rules as they were.
    AppRules rules = switcher_->rules();
    if (!change(rules)) return false;
    // An empty string means success.
    if (const std::string error = switcher_->setRules(rules); !error.empty()) {
        fail(service_error::kSaveFailed,
             "cannot write " + appRulesPath(page_.store().folder()) + ": " + error);
        return false;
    }
    refreshProperties();
    return true;
}

// The three lists run in parallel: entry n of each belongs to rule n. Without a switcher the
// answer is that of a default AppRules.
bool VelkaroService::GetAppRules(bool& keepCurrent, QString& defaultProfile, QStringList& applications,
                                 QStringList& profiles, QList<bool>& broken) {
    const AppRules rules = switcher_ ? switcher_->rules() : AppRules{};
    keepCurrent = rules.keepCurrent;
    defaultProfile = rules.keepCurrent ? QString() : fromField(rules.defaultProfile);
    for (const AppRule& rule : rules.rules) {
        applications << fromField(rule.application);
        profiles << fromField(rule.profile);
        // Looked up anew at each call, so a rule shows as broken once its profile is gone and as
        // whole when one with that name exists again.
        broken << !page_.store().findNamePosition(rule.profile).has_value();
    }
    return rules.enabled;
}

void VelkaroService::SetAppSwitching(bool on) {
    changeRules([on](AppRules& r) {
        r.enabled = on;
        return true;
    });
}

// Both names are checked before the rules are touched, and the new rule goes to the end of the
// list. Blanks around the application name are trimmed first, so a name of blanks alone counts as
// empty.
void VelkaroService::AddAppRule(const QString& application, const QString& profile) {
    const std::u16string app = application.trimmed().toStdU16String();
    if (app.empty() || app.size() > kAppNameMax)
        return fail(service_error::kInvalidName, "an application is named by 1 to 255 characters");
    const std::optional<size_t> found = page_.store().findNamePosition(profile.toStdU16String());
    if (!found)
        return fail(service_error::kNoSuchProfile, "no profile named \"" + profile.toStdString() + "\"");
    // Stores the name as the record has it, not as the caller typed it.
    const std::u16string name(fieldText(page_.store().profileAt(*found).name));
    changeRules([&](AppRules& r) {
        if (r.rules.size() >= kAppRulesMax) {
            fail(service_error::kInvalidName, "no more than " + std::to_string(kAppRulesMax) + " rules");
            return false;
        }
        r.rules.push_back({app, name});
        return true;
    });
}

// The index counts from 0 and the message from 1: index 4 in a list of four is answered with "no
// rule number 5".
void VelkaroService::RemoveAppRule(uint index) {
    changeRules([&](AppRules& r) {
        if (index >= r.rules.size()) {
            fail(service_error::kNoSuchRule, "no rule number " + std::to_string(index + 1));
            return false;
        }
        r.rules.erase(r.rules.begin() + std::ptrdiff_t(index));
        return true;
    });
}

void VelkaroService::MoveAppRule(uint index, int offset) {
    changeRules([&](AppRules& r) {
        // Computed in a signed 64-bit type, because an unsigned index plus a negative offset would
        // wrap instead of going below 0.
        const long long to = (long long)index + offset;
        if (index >= r.rules.size() || to < 0 || to >= (long long)r.rules.size()) {
            fail(service_error::kNoSuchRule, "no rule there to move");
            return false;
        }
        // Copied before erase destroys the element.
        const AppRule moved = r.rules[index];
        r.rules.erase(r.rules.begin() + std::ptrdiff_t(index));
        // The target is the position after the move. With rules A B C D, index 0 and offset 2,
        // erasing leaves B C D and inserting at 2 gives B C A D. A target in the last place
        // inserts at the end.
        r.rules.insert(r.rules.begin() + std::ptrdiff_t(to), moved);
        return true;
    });
}

// An empty name means that the current profile is kept when no rule fits. An unknown name is
// refused before the rules are touched.
void VelkaroService::SetDefaultProfile(const QString& name) {
    std::u16string chosen;
    if (!name.isEmpty()) {
        const std::optional<size_t> found = page_.store().findNamePosition(name.toStdU16String());
        if (!found)
            return fail(service_error::kNoSuchProfile, "no profile named \"" + name.toStdString() + "\"");
        chosen = std::u16string(fieldText(page_.store().profileAt(*found).name));
    }
    changeRules([&](AppRules& r) {
        // Both fields are set together, so a default profile left from before cannot remain beside
        // keepCurrent.
        r.keepCurrent = chosen.empty();
        r.defaultProfile = chosen;
        return true;
    });
}

} // namespace velkaro
