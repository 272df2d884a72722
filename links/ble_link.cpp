// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/ble_link.h"

#include "platform/debug_log.h"
#include "platform/window_messages.h"
#include "protocol/status_decoder.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace velkaro {

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

} // namespace

std::string bleAddressKey(const std::string& address) {
    std::string key;
    for (char c : address)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            key.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    return key;
}

std::string bleDeviceInterfaceName(const BleDevice& device) {
    char ids[48];
    std::snprintf(ids, sizeof ids, "VID&%02X%04X_PID&%04X_REV&%04X", unsigned(device.vendorSource),
                  unsigned(device.vendorId), unsigned(device.productId), unsigned(device.version));
    return upper("\\\\?\\BTHLEDEVICE#{00001800-0000-1000-8000-00805F9B34FB}_DEV_" + std::string(ids) + "_" +
                 bleAddressKey(device.address) + "#LNX&" + device.id);
}

BleLink::BleLink(BleGatt& gatt, HidApi& hid, LinkState& links, TimerService& timers, UiSink& ui,
                 StatusDecoder& decoder)
    : gatt_(gatt), hid_(hid), links_(links), timers_(timers), ui_(ui), decoder_(decoder),
      target_(std::make_shared<const Target>()) {
    // The backend's news comes on its own thread; a zero timer carries it to this one.
    if (gatt_.tracksConnections())
        gatt_.watchConnections([this] { ui_.postEffects({UiEffect::startTimer(TIMER_BLE_CONNECTION, 0)}); });
}

BleLink::~BleLink() {
    gatt_.watchConnections(nullptr);
    stopNotifications();
}

bool BleLink::backendSeesMouse() {
    for (const BleDevice& d : gatt_.connectedDevices()) {
        const std::string name = bleDeviceInterfaceName(d);
        if (contains(name, kBleVendorText) && contains(name, kBleProductText)) return true;
    }
    return false;
}

void BleLink::connectionChanged() {
    const bool up = backendSeesMouse();
    const int32_t online = links_.bleOnline.load();
    debugLine("ble: the backend reports the mouse %s", up ? "connected" : "not connected");
    if (up && online == 0) setBleConnected(1);
    if (!up && online != 0) setBleConnected(0);
    // Characteristics the backend learned of after a subscription that found none of them.
    if (up && online != 0 && !subscribed() && !timers_.isArmed(TIMER_BLE_SUBSCRIBE)) subscribeNotifications();
}

std::shared_ptr<const BleLink::Target> BleLink::target() const {
    std::lock_guard lock(targetMutex_);
    return target_;
}

void BleLink::publish(std::shared_ptr<const Target> target) {
    std::lock_guard lock(targetMutex_);
    target_ = std::move(target);
}

int32_t BleLink::detectAtInit(bool hidInitSucceeded) {
    // A node may be left over from an earlier connection: a backend that knows better decides.
    int32_t online = hidInitSucceeded && !hid_.enumerate(kBleHidVendorId, kBleHidProductId).empty() ? 1 : 0;
    if (online != 0 && gatt_.tracksConnections() && !backendSeesMouse()) online = 0;
    links_.bleOnline.store(online);
    return online;
}

void BleLink::setBleConnected(int32_t connected) {
    links_.bleOnline.store(connected ? 1 : 0);
    const auto current = target();
    std::vector<UiEffect> effects;
    if (connected) {
        publish(std::make_shared<const Target>(
            Target{kBleVendorText, kBleProductText, current->connectedAddresses}));
        timers_.setTimer(TIMER_BLE_SUBSCRIBE, kBleSubscribeDelayMs);
        effects.push_back(UiEffect::show(kBleIndicator));
        // The mouse speaks over one link at a time; the receivers' flags would only mislead the sender.
        markLink(links_, LinkKind::Wireless2G4, false, effects);
        markLink(links_, LinkKind::Wireless4K, false, effects);
        // The cable counts as removed until the driver library reports a new arrival.
        links_.wiredState.store(2);
        effects.push_back(UiEffect::linkPanelRules());
        for (int id : {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT})
            timers_.killTimer(id);
        effects.push_back(UiEffect::progress(kPowerProgress, 100));
        effects.push_back(UiEffect::setText(kPowerLabel, "100%"));
    } else {
        timers_.killTimer(TIMER_BLE_SUBSCRIBE);
        timers_.killTimer(TIMER_CHARGE_ANIMATION);
        publish(std::make_shared<const Target>(Target{{}, {}, current->connectedAddresses}));
        stopNotifications();
        effects.push_back(UiEffect::hide(kBleIndicator));
    }
    effects.push_back(UiEffect::message(WM_LINK_STATE_CHANGED));
    ui_.postEffects(std::move(effects));
}

void BleLink::bleDeviceChange(const DeviceChange& change) {
    const std::string name = upper(change.interfaceName);
    if (!contains(name, kBleVendorText) || !contains(name, kBleProductText)) return;
    // The node says little where the backend follows the connection itself: it may stay after a
    // disconnect, or go while the mouse is still connected.
    if (gatt_.tracksConnections()) {
        connectionChanged();
        return;
    }
    if (change.kind == DeviceChange::Kind::Arrival) {
        if (links_.bleOnline.load() == 0) setBleConnected(1);
    } else {
        setBleConnected(0);
    }
}

void BleLink::listConnectedDevices(const Target& current) {
    auto next = std::make_shared<Target>(Target{current.vendorFilter, current.productFilter, {}});
    for (const BleDevice& d : gatt_.knownDevices()) {
        if (!d.connected) continue;
        if (next->connectedAddresses.size() >= kBleMaxAddresses) break;
        // An empty entry would be found in every name and let any matching device pass.
        std::string key = bleAddressKey(d.address);
        if (!key.empty()) next->connectedAddresses.push_back(std::move(key));
    }
    publish(std::move(next));
}

std::vector<BleDevice> BleLink::mouseDevices(const Target& target, std::vector<BleDevice> devices) {
    std::vector<BleDevice> out;
    if (target.connectedAddresses.empty()) return out;
    for (const BleDevice& d : devices) {
        const std::string name = bleDeviceInterfaceName(d);
        if (!contains(name, upper(target.vendorFilter)) || !contains(name, upper(target.productFilter)))
            continue;
        for (const std::string& address : target.connectedAddresses)
            if (contains(name, address)) {
                out.push_back(d);
                break;
            }
    }
    return out;
}

void BleLink::subscribeNotifications() {
    // A second subscription would leave the first one registered for good.
    if (subscribed()) return;
    const auto current = target();
    if (current->vendorFilter.empty() || current->productFilter.empty()) return;
    listConnectedDevices(*current);
    const auto listed = target();
    size_t devices = 0;
    // This thread never waits on the backend: it takes what the backend already knows.
    for (const BleDevice& d : mouseDevices(*listed, gatt_.knownDevices())) {
        ++devices;
        for (const BleCharacteristic& c : gatt_.knownCharacteristics(d.id)) {
            if (c.uuid != kBleNotifyUuid || !c.notifiable) continue;
            debugLine("ble: subscribing to %s", c.id.c_str());
            const BleGatt::Registration r = gatt_.startNotify(
                c.id, [this](const uint8_t* data, size_t length) { onNotification(data, length); });
            if (r != 0) registrations_.push_back(r);
        }
    }
    debugLine("ble: %zu device(s) of the mouse, %zu subscription(s)", devices, registrations_.size());
}

void BleLink::stopNotifications() {
    for (BleGatt::Registration r : registrations_)
        gatt_.stopNotify(r);
    if (!registrations_.empty()) debugLine("ble: notifications switched off");
    registrations_.clear();
}

int32_t BleLink::bleWrite(const uint8_t* command, size_t length) {
    // One snapshot for the whole write: a disconnect meanwhile publishes a new one and leaves this
    // one whole.
    const auto current = target();
    if (current->vendorFilter.empty() || current->productFilter.empty()) return 0;
    if (command == nullptr || length == 0) return 0;
    for (const BleDevice& d : mouseDevices(*current, gatt_.devices())) {
        for (const BleCharacteristic& c : gatt_.characteristics(d.id)) {
            if (c.uuid != kBleCommandUuid || !c.writable) continue;
            const bool written = gatt_.writeValue(c.id, command, length);
            debugLine("ble: write of %zu bytes to %s %s", length, c.id.c_str(),
                      written ? "succeeded" : "failed");
            if (written) return 1;
        }
    }
    return 0;
}

void BleLink::onNotification(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) {
        debugLine("datasize 0");
        return;
    }
    // A value shorter than four bytes reads as zero past its end.
    auto at = [&](size_t i) -> uint16_t { return i < length ? data[i] : 0; };
    const uint16_t code = uint16_t(at(0) | at(1) << 8);
    const uint16_t value = uint16_t(at(2) | at(3) << 8);
    if (debugEnabled()) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        debugLine("dwLeft = %04x, dwRight = %04x, %d:%d:%d", code, value, local.tm_hour, local.tm_min,
                  local.tm_sec);
    }
    decoder_.decodeBle(code, value);
}

DeviceEvents::Hooks BleLink::hooks() {
    return {[this](const DeviceChange& change) { bleDeviceChange(change); },
            [this] { subscribeNotifications(); }, [this] { connectionChanged(); }};
}

CommandSender::BleWrite BleLink::writer() {
    return [this](const uint8_t* command, size_t length) { return bleWrite(command, length); };
}

} // namespace velkaro
