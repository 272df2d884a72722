// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/device_session.h"

#include "platform/window_messages.h"
#include "profiles/data_folder.h"
#include "sim/simulated_hid.h"
#include "sim/simulated_wired.h"
#include "texts/language_file.h"
#include "wiring/seams.h"

#include <cstdlib>
#include <thread>

namespace velkaro::cli {

// Runs the mouse links for a command-line tool that has no window. DeviceSession opens the
// receivers, the wired driver and Bluetooth LE on one shared LinkState. PolledEvents queues the
// messages and timers they raise, and they are handled only when waitForMouse serves them.
// StatusCollector keeps the last battery report of each link under a mutex, and can pass receiver
// reports on to another handler. Wired and Bluetooth reports go to the session's own decoder
// instead, whose battery observer feeds the same collector. After open and waitForMouse, stop must
// run before any handler given to the collector is destroyed.
void StatusCollector::remember(LinkKind link, const StatusMeaning& meaning) {
    if (meaning.kind != StatusKind::Battery) return;
    std::lock_guard lock(mutex_);
    battery_[size_t(link)] = meaning;
}

void StatusCollector::onStatusWords(LinkKind link, uint16_t code, uint16_t value) {
    remember(link, decodeStatusWords(link, code, value));
    // The pointer is loaded once, so a forwardTo(nullptr) from another thread cannot turn it null
    // between the test and the call.
    if (StatusReportHandler* next = forward_.load()) next->onStatusWords(link, code, value);
}

void StatusCollector::onStatusBytes(LinkKind link, const uint8_t* report, size_t length) {
    remember(link, decodeStatusBytes(report, length));
    if (StatusReportHandler* next = forward_.load()) next->onStatusBytes(link, report, length);
}

std::optional<StatusMeaning> StatusCollector::battery(LinkKind link) const {
    std::lock_guard lock(mutex_);
    return battery_[size_t(link)];
}

// Brings in the batteries that the session's decoder sees, so battery() answers for every link
// alike.
void BatteryCollector::onBattery(LinkKind link, const StatusMeaning& meaning) {
    into_.remember(link, meaning);
}

// The target holds this object's address, so the object must stay where it is for as long as a
// link may post.
PolledEvents::PolledEvents() : target_{&PolledEvents::post, this} {}

PolledEvents::~PolledEvents() {
    std::lock_guard lock(mutex_);
    // A driver report message owns the report behind its wParam. Those never served have to be
    // freed here or they would leak.
    for (const auto& [message, wParam, lParam] : messages_)
        if (message == WM_DRIVER_REPORT) freeDriverReport(wParam);
}

// Static, so that it fits a plain function pointer; the context brings the object back. It only
// queues, and the work is done by whoever calls serve.
void PolledEvents::post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* self = static_cast<PolledEvents*>(context);
    std::lock_guard lock(self->mutex_);
    self->messages_.emplace_back(message, wParam, lParam);
}

void PolledEvents::setTimer(int id, int intervalMs, bool) {
    std::lock_guard lock(mutex_);
    // Arming an id again replaces its due time, so an id has at most one pending expiry.
    due_[id] = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
}

void PolledEvents::killTimer(int id) {
    std::lock_guard lock(mutex_);
    due_.erase(id);
}

bool PolledEvents::isArmed(int id) const {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return due_.count(id) != 0;
}

void PolledEvents::serve(const std::function<void(uint32_t, uintptr_t, intptr_t)>& message,
                         const std::function<void(int)>& timer) {
    std::deque<std::tuple<uint32_t, uintptr_t, intptr_t>> messages;
    std::vector<int> expired;
    {
        std::lock_guard lock(mutex_);
        // Messages and expired timers are taken out under the lock but handled after it is
        // released. A handler may post or set a timer, which locks the same mutex and would
        // otherwise deadlock; what it adds waits for the next serve.
        messages.swap(messages_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->second <= now) {
                expired.push_back(it->first);
                it = due_.erase(it); // one-shot, as every timer the links arm here is
            } else {
                ++it;
            }
        }
    }
    for (const auto& [m, w, l] : messages)
        message(m, w, l);
    for (int id : expired)
        timer(id);
}

// The wired state counts as online only at exactly 1, while the other links count any nonzero
// flag. A link without a flag is offline.
bool linkOnline(LinkState& links, LinkKind link) {
    if (link == LinkKind::Wired) return links.wiredState.load() == 1;
    if (link == LinkKind::BluetoothLE) return links.bleOnline.load() != 0;
    const std::atomic<int32_t>* flag = onlineFlagOf(links, link);
    return flag != nullptr && flag->load() != 0;
}

DeviceSession::~DeviceSession() {
    stop();
}

void DeviceSession::serveEvents() {
    events_.serve(
        [this](uint32_t message, uintptr_t wParam, intptr_t) {
            if (message == WM_DRIVER_REPORT) {
                // The report must find one owner: the driver if it exists, else it is freed here.
                if (driver_)
                    driver_->onDriverReport(wParam);
                else
                    freeDriverReport(wParam);
            } else if (message == WM_DRIVER_STATE && driver_) {
                driver_->onDriverState(wParam);
            }
        },
        [this](int id) {
            // The subscribe timer belongs to Bluetooth LE; other ids go to the driver link.
            if (id == TIMER_BLE_SUBSCRIBE && ble_)
                ble_->subscribeNotifications();
            else if (driver_)
                driver_->onTimer(id);
        });
}

CommandSender::WiredWrite DeviceSession::wiredWrite() {
    // An empty function stands for no driver link.
    return driver_ ? driver_->wiredWrite() : CommandSender::WiredWrite{};
}

CommandSender::BleWrite DeviceSession::bleWrite() {
    return ble_ ? ble_->writer() : CommandSender::BleWrite{};
}

bool DeviceSession::open(std::string& error) {
    // The simulated receivers keep real time too: the tool shows what a user would see.
    hid_ = makeHidApiFromEnvironment(SystemClock::instance());
    simulated_ = dynamic_cast<SimulatedHid*>(hid_.get()) != nullptr;
    // A failure here leaves the later members null, which stop() allows for.
    if (hid_->init() != 0) {
        error = "cannot initialise HID access";
        return false;
    }
    families_ = std::make_unique<DeviceFamilies>(*hid_, links_, ui_, collector_);
    families_->openAll();

    static const LanguageFile noTexts; // the scratch store never names a new profile
    // The decoder needs a store to work on. This one is loaded read-only and its result ignored,
    // since a status query can do without settings.
    scratch_ = std::make_unique<SettingsStore>(locateDataFolder(), noTexts);
    (void)scratch_->loadSettingsReadOnly();
    decoder_ = std::make_unique<StatusDecoder>(*scratch_, links_, ui_);
    decoder_->setBatteryObserver(&batteries_);

    driver_ = std::make_unique<DriverLink>(links_, *decoder_, events_, ui_, events_.target());
    if (std::unique_ptr<SimulatedWired> wired = makeSimulatedWiredFromEnvironment(*hid_)) {
        simulatedEntries_ = SimulatedWired::entries();
        // The simulated entries must be in place before start() below uses the driver.
        driver_->useEntries(simulatedEntries_);
        simulatedWired_ =
            std::shared_ptr<void>(wired.release(), [](void* p) { delete static_cast<SimulatedWired*>(p); });
    }
    driver_->start();

    // BlueZ is asked only when the system lists the mouse, so a command without it costs nothing.
    gatt_ = makeBleGattFromEnvironment(*hid_, [this]() -> std::unique_ptr<BleGatt> {
        if (hid_->enumerate(kBleHidVendorId, kBleHidProductId).empty()) return nullptr;
        return makeSystemBleGatt();
    });
    // BleLink takes a reference, so there must be an object even without Bluetooth.
    if (!gatt_) gatt_ = std::make_unique<NoBleGatt>();
    ble_ = std::make_unique<BleLink>(*gatt_, *hid_, links_, events_, ui_, *decoder_);
    ble_->init(ble_->detectAtInit(true));
    return true;
}

// Serves events about every 20 ms until each online link is ready or the time is up. With a 3000
// ms timeout and a mouse ready after 100 ms, the deadline moves to about 400 ms; with no mouse the
// full time passes.
void DeviceSession::waitForMouse(std::chrono::milliseconds timeout, bool wantBattery) {
    using namespace std::chrono;
    constexpr milliseconds kGrace{300};
    auto deadline = steady_clock::now() + timeout;
    bool settled = false;
    while (steady_clock::now() < deadline) {
        bool anyOnline = false;
        bool allReported = true;
        serveEvents();
        for (LinkKind link : {LinkKind::Wired, LinkKind::Wireless2G4, LinkKind::Wireless4K,
                              LinkKind::Wireless4KAlt, LinkKind::BluetoothLE}) {
            const bool up = linkOnline(links_, link);
            if (!up) continue;
            // Bluetooth LE takes commands and reports once its notifications are on.
            if (link == LinkKind::BluetoothLE && !bleSubscribed()) {
                // Bluetooth that is up but not yet subscribed holds back settling, even when
                // another link is ready.
                allReported = false;
                continue;
            }
            anyOnline = true;
            if (wantBattery && !collector_.battery(link)) allReported = false;
        }
        if (anyOnline && allReported) {
            // A second receiver may answer a moment after the first.
            if (!settled) {
                settled = true;
                const auto graceEnd = steady_clock::now() + kGrace;
                // The grace time may only shorten the wait, never extend it past the caller's
                // timeout.
                if (graceEnd < deadline) deadline = graceEnd;
                continue;
            }
            if (steady_clock::now() + milliseconds(20) >= deadline) return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// May be called more than once, as the destructor calls it again. Bluetooth is gone afterwards, so
// bleWrite() then gives an empty function.
void DeviceSession::stop() {
    if (families_) families_->stopAll();
    collector_.forwardTo(nullptr);
    // Notifications off and the library closed before the decoder they feed goes.
    ble_.reset();
    if (driver_) driver_->teardown();
}

} // namespace velkaro::cli
