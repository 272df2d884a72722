// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/status_decoder.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"
#include "protocol/config_commands.h"
#include "protocol/link_table.h"

#include <cstdio>

namespace velkaro {

namespace {

// Sub-types sit in the high byte of the code word, or in byte 2 of a byte report.
constexpr uint8_t kSubDpiStage = 0x10;
constexpr uint8_t kSubPollingRate = 0x20;
constexpr uint8_t kSubBattery = 0x40;
constexpr uint8_t kSubAcknowledge = 0x50;
constexpr uint8_t kSubInfo = 0x60;
constexpr uint8_t kSubLighting = 0x70;
constexpr uint8_t kSubConfirm = 0x80;

// Any state byte other than these two is taken as running on battery.
constexpr uint8_t kStateFull = 2;
constexpr uint8_t kStateCharging = 3;

std::string percentText(int level) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", level);
    return buf;
}

// The pattern must take exactly one int. Text beyond 95 characters is cut off.
std::string format(const char* pattern, int a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

// Builds a fresh meaning, so callers assign it over their own and fill in sub-type and value
// afterwards. storesProfile stays false: battery reports never cause a save.
StatusMeaning battery(uint8_t state, uint8_t level, bool ble) {
    StatusMeaning m;
    m.kind = StatusKind::Battery;
    m.level = level;
    m.drivesLinkFlag = !ble;
    if (state == kStateFull) {
        m.battery = BatteryState::Full;
    } else if (state == kStateCharging) {
        m.battery = BatteryState::Charging;
    } else {
        m.battery = BatteryState::OnBattery;
        // A level of 0 is shown over Bluetooth LE but not from a receiver; above 100 it is shown
        // on neither.
        m.showsLevel = ble ? level <= 100 : (level >= 1 && level <= 100);
    }
    return m;
}

} // namespace

StatusMeaning decodeStatusWords(LinkKind link, uint16_t code, uint16_t value) {
    if (link == LinkKind::Wireless4KAlt || link == LinkKind::Wired) {
        // Lays the two words out again as the five-byte report they came from, so one decoder
        // serves both forms: code 0x4091 becomes 0x03, 0x91, 0x40.
        const uint8_t bytes[5] = {kStatusReportId, uint8_t(code), uint8_t(code >> 8), uint8_t(value),
                                  uint8_t(value >> 8)};
        return decodeStatusBytes(bytes, sizeof bytes);
    }
    const bool ble = link == LinkKind::BluetoothLE;
    StatusMeaning m;
    const uint8_t subType = uint8_t(code >> 8);
    // From here on, an early return hands back the default meaning, whose kind is Ignored.
    if ((code & 0xFF) != kStatusMarker) return m;
    const uint8_t state = uint8_t(value & 0xFF);
    const uint8_t level = uint8_t(value >> 8);

    switch (subType) {
    case kSubDpiStage:
        // The full 16-bit value is tested, so a nonzero high byte also rejects the report. Stages
        // count from 1 on the wire and from 0 in the profile.
        if (value < 1 || value > kDpiStages) return m;
        m.kind = StatusKind::DpiStage;
        m.dpiStage = int32_t(value) - 1;
        m.storesProfile = true;
        break;
    case kSubPollingRate:
        if (ble) {
            // The Bluetooth LE firmware reports the rate as a plain number.
            if (value < 1 || value > 8) return m;
            m.pollingRate = int32_t(value);
        } else {
            // An unknown code leaves this empty but the report is still accepted; apply then keeps
            // the stored rate.
            m.pollingRate = pollingRateFromDeviceCode(value);
            m.selectsPollingOption = true;
        }
        m.kind = StatusKind::PollingRate;
        m.storesProfile = true;
        break;
    case kSubBattery:
        m = battery(state, level, ble);
        break;
    case kSubAcknowledge:
        m.kind = StatusKind::Acknowledge;
        // Zero means acknowledged; any other state clears the flag. The high byte plays no part.
        m.ackReceived = state == 0;
        break;
    case kSubInfo:
        m.kind = StatusKind::Info;
        break;
    case kSubLighting:
        // Bluetooth LE carries the mode in bits 4 to 7, as the lighting command does, so 0x0090 is
        // mode 9. The receivers send it as a plain number from 0 to 7.
        if (ble) {
            m.lightingMode = int32_t((value >> 4) & 0x0F);
            m.selectsLightingItem = true;
        } else {
            if (value > 7) return m;
            m.lightingMode = int32_t(value);
        }
        m.kind = StatusKind::LightingMode;
        m.storesProfile = true;
        break;
    case kSubConfirm:
        if (value < 1 || value > 5) return m;
        m.kind = StatusKind::Confirm;
        m.storesProfile = true;
        break;
    default:
        return m;
    }
    // Set only for accepted reports and after the switch, because the battery case replaces the
    // whole meaning.
    m.subType = subType;
    m.value = value;
    return m;
}

StatusMeaning decodeStatusBytes(const uint8_t* report, size_t length) {
    // Reads a null report or a position past the end as zero, so a short report fails the marker
    // or range tests instead of reading out of bounds.
    auto at = [&](size_t i) -> uint8_t { return report != nullptr && i < length ? report[i] : 0; };
    StatusMeaning m;
    if (at(1) != kStatusMarker) return m;
    const uint8_t subType = at(2);
    // This form knows three sub-types only; polling rate, information, lighting and confirmation
    // come out as Ignored.
    switch (subType) {
    case kSubDpiStage:
        if (at(3) < 1 || at(3) > kDpiStages) return m;
        m.kind = StatusKind::DpiStage;
        m.dpiStage = int32_t(at(3)) - 1;
        m.storesProfile = true;
        break;
    case kSubBattery:
        m = battery(at(3), at(4), false);
        break;
    case kSubAcknowledge:
        m.kind = StatusKind::Acknowledge;
        m.ackReceived = at(3) == 0;
        break;
    default:
        return m;
    }
    m.subType = subType;
    m.value = uint16_t(at(3) | (at(4) << 8));
    return m;
}

StatusMeaning decodeStatusReport(LinkKind link, const uint8_t* bytes, size_t length) {
    auto at = [&](size_t i) -> uint8_t { return bytes != nullptr && i < length ? bytes[i] : 0; };
    switch (link) {
    case LinkKind::Wired:
        return decodeStatusBytes(bytes, length);
    case LinkKind::Wireless4KAlt:
        // The id is tested here because decodeStatusBytes does not look at byte 0. Wired buffers
        // go through without this test.
        if (at(0) != kStatusReportId) return {};
        return decodeStatusBytes(bytes, length);
    case LinkKind::BluetoothLE:
        // A notification has no report id, so every position is one lower than in a HID report.
        return decodeStatusWords(link, uint16_t(at(0) | (at(1) << 8)), uint16_t(at(2) | (at(3) << 8)));
    case LinkKind::Wireless2G4:
    case LinkKind::Wireless4K:
        if (at(0) != kStatusReportId) return {};
        // The words are little-endian after the id: 03 91 10 03 00 gives code 0x1091 and value 3,
        // which decodes to DPI stage index 2.
        return decodeStatusWords(link, uint16_t(at(1) | (at(2) << 8)), uint16_t(at(3) | (at(4) << 8)));
    }
    return {};
}

std::string describeStatus(const StatusMeaning& m) {
    switch (m.kind) {
    case StatusKind::Ignored:
        return "ignored";
    case StatusKind::DpiStage:
        return format("DPI stage switched to %d", m.dpiStage + 1);
    case StatusKind::PollingRate:
        if (!m.pollingRate) return format("polling rate: unknown device code 0x%02X, setting kept", m.value);
        return format("polling rate index %d", *m.pollingRate);
    case StatusKind::Battery:
        switch (m.battery) {
        case BatteryState::Full:
            return "battery fully charged";
        case BatteryState::Charging:
            return "battery charging";
        case BatteryState::OnBattery:
            return m.showsLevel ? format("on battery, level %d%%", m.level) : "on battery, level not shown";
        }
        break;
    case StatusKind::Acknowledge:
        return m.ackReceived ? "command acknowledged" : "acknowledgement cleared";
    case StatusKind::Info:
        return format("information report, value %d (no effect)", m.value);
    case StatusKind::LightingMode:
        return format("lighting mode %d", m.lightingMode);
    case StatusKind::Confirm:
        return format("confirmation %d (settings saved)", m.value);
    }
    return "ignored";
}

int silenceTimerOf(LinkKind link) {
    return linkFacts(link).silenceTimerId;
}

const char* indicatorOf(LinkKind link) {
    return linkFacts(link).indicator;
}

// Applies the table's member pointer to the given state. Null for the cable and Bluetooth LE, so
// callers must test the result.
std::atomic<int32_t>* onlineFlagOf(LinkState& links, LinkKind link) {
    const auto flag = linkFacts(link).online;
    return flag != nullptr ? &(links.*flag) : nullptr;
}

// Only appends effects; the caller posts them, which keeps them in one batch with the rest of the
// report.
bool markLink(LinkState& links, LinkKind link, bool online, std::vector<UiEffect>& effects) {
    std::atomic<int32_t>* flag = onlineFlagOf(links, link);
    if (flag == nullptr) return false;
    if (online) {
        // exchange sets the flag and returns its old value in one step, so when two threads report
        // the same change only one of them appends the effects.
        if (flag->exchange(1) == 1) return false;
        effects.push_back(UiEffect::show(indicatorOf(link)));
    } else {
        if (flag->exchange(0) == 0) return false;
        // Looks at the other 4K layout after this one's flag is cleared. For the 2.4 GHz link both
        // halves are false, so its indicator is hidden at once.
        const bool otherLayoutOnline = (link == LinkKind::Wireless4K && links.online4KAlt.load() != 0) ||
                                       (link == LinkKind::Wireless4KAlt && links.online4K.load() != 0);
        if (!otherLayoutOnline) effects.push_back(UiEffect::hide(indicatorOf(link)));
    }
    effects.push_back(UiEffect::linkPanelRules());
    effects.push_back(UiEffect::message(WM_LINK_STATE_CHANGED));
    return true;
}

StatusDecoder::StatusDecoder(SettingsStore& store, LinkState& links, UiSink& ui)
    : store_(store), links_(links), ui_(ui) {}

void StatusDecoder::onStatusWords(LinkKind link, uint16_t code, uint16_t value) {
    // Wired words are decoded by the 4K alternative decoder, so they are carried out as that link
    // too. Passed on as Wired, a battery report would find timer id 0 and no online flag.
    apply(link == LinkKind::Wired ? LinkKind::Wireless4KAlt : link, decodeStatusWords(link, code, value));
}

void StatusDecoder::onStatusBytes(LinkKind, const uint8_t* report, size_t length) {
    // Bytes come from the 4K alternative family or the driver library; both share one decoder.
    decode4KAlt(report, length);
}

// Bluetooth LE reports change only the display and return early. Receiver reports also start the
// link's silence timer and set its online flag.
void StatusDecoder::battery(LinkKind link, const StatusMeaning& m, std::vector<UiEffect>& e) {
    // Read once, so one report is handled under a single view of the cable even if its state
    // changes meanwhile.
    const bool wired = links_.wiredState.load() == 1;
    if (!m.drivesLinkFlag) {
        switch (m.battery) {
        case BatteryState::Full:
            e.push_back(UiEffect::stopTimer(TIMER_CHARGE_ANIMATION));
            e.push_back(UiEffect::progress(kPowerProgress, 100));
            e.push_back(UiEffect::setText(kPowerLabel, percentText(100)));
            break;
        case BatteryState::Charging:
            e.push_back(UiEffect::setTextKey(kPowerLabel, kChargingTextKey));
            e.push_back(UiEffect::startTimer(TIMER_CHARGE_ANIMATION, kChargeAnimationMs, true));
            break;
        case BatteryState::OnBattery:
            e.push_back(UiEffect::stopTimer(TIMER_CHARGE_ANIMATION));
            // Without a level to show, the bar and label keep what they last displayed.
            if (m.showsLevel) {
                e.push_back(UiEffect::progress(kPowerProgress, m.level));
                e.push_back(UiEffect::setText(kPowerLabel, percentText(m.level)));
            }
            break;
        }
        return;
    }

    e.push_back(UiEffect::startTimer(silenceTimerOf(link), kLinkSilenceMs));
    switch (m.battery) {
    case BatteryState::Full:
        // With the cable online, a full battery takes the receiver's link offline, as charging
        // does below. The display is set to 100 % either way.
        if (wired) {
            markLink(links_, link, false, e);
        } else {
            e.push_back(UiEffect::stopTimer(TIMER_CHARGE_ANIMATION));
            markLink(links_, link, true, e);
        }
        e.push_back(UiEffect::progress(kPowerProgress, 100));
        e.push_back(UiEffect::setText(kPowerLabel, percentText(100)));
        e.push_back(UiEffect::stopTimer(TIMER_CHARGE_ANIMATION));
        break;
    case BatteryState::Charging:
        e.push_back(UiEffect::startTimer(TIMER_CHARGE_ANIMATION, kChargeAnimationMs, true));
        e.push_back(UiEffect::setTextKey(kPowerLabel, kChargingTextKey));
        // On the cable the wired link speaks for the mouse; the receiver stands aside.
        markLink(links_, link, !wired, e);
        break;
    case BatteryState::OnBattery:
        e.push_back(UiEffect::stopTimer(TIMER_CHARGE_ANIMATION));
        // Marks the link online whatever the cable's state, unlike the two cases above.
        markLink(links_, link, true, e);
        if (m.showsLevel) {
            e.push_back(UiEffect::progress(kPowerProgress, m.level));
            e.push_back(UiEffect::setText(kPowerLabel, percentText(m.level)));
        }
        break;
    }
}

// The store is edited first, then the effects are posted, then the settings are saved, and the
// battery observer is told last. Returning early skips all of the later steps.
void StatusDecoder::apply(LinkKind link, const StatusMeaning& m) {
    std::vector<UiEffect> effects;
    switch (m.kind) {
    case StatusKind::Ignored:
    case StatusKind::Info:
        return;
    case StatusKind::Acknowledge:
        // Only the flag changes: no display effect and no save.
        links_.ackReceived.store(m.ackReceived ? 1 : 0);
        return;
    case StatusKind::Battery:
        battery(link, m, effects);
        break;
    case StatusKind::DpiStage: {
        // apply() is public: a meaning made elsewhere must not index past the stages.
        if (m.dpiStage < 0 || m.dpiStage >= kDpiStages) return;
        int32_t dpiValue = 0;
        // The mouse already has what it reports, so the field counts as sent; the rest of
        // lastApplied stays, or edits not yet sent would be taken as sent too.
        store_.editCurrentAndLastApplied([&](ProfileRecord& c, ProfileRecord& l) {
            c.dpiStage = l.dpiStage = m.dpiStage;
            // Taken inside the edit, so the message below carries the value that belongs to the
            // stage just stored.
            dpiValue = c.dpiValue[m.dpiStage];
        });
        effects.push_back(UiEffect::selectOption(format("ms_2_option_dpi_step_%d", m.dpiStage + 1)));
        effects.push_back(UiEffect::message(WM_DPI_STAGE_SWITCHED, 1, dpiValue));
        break;
    }
    case StatusKind::PollingRate: {
        int32_t rate = 0;
        store_.editCurrentAndLastApplied([&](ProfileRecord& c, ProfileRecord& l) {
            // With an empty rate neither record changes, and the next line picks up the stored
            // rate for the display.
            if (m.pollingRate) c.pollingRate = l.pollingRate = *m.pollingRate;
            rate = c.pollingRate;
        });
        if (m.selectsPollingOption) {
            // Re-selected even when the code was unknown, so the page shows the stored rate again.
            const int64_t option = int64_t(rate) + 1;
            if (option >= 1 && option <= 7)
                effects.push_back(UiEffect::selectOption(format("ms_2_btn_prate_%d", int(option))));
        }
        break;
    }
    case StatusKind::LightingMode:
        store_.editCurrentAndLastApplied(
            [&](ProfileRecord& c, ProfileRecord& l) { c.lightingMode = l.lightingMode = m.lightingMode; });
        if (m.selectsLightingItem) {
            effects.push_back(UiEffect::selectComboItem(kLightCombo, m.lightingMode));
            // Only the lighting rule: the link panel rules would also cap the polling rate when the
            // 2.4 GHz receiver is online, which a lighting report has no business doing.
            effects.push_back(UiEffect::lightingRule());
        }
        break;
    // Nothing to edit or display; storesProfile alone makes the save below happen.
    case StatusKind::Confirm:
        break;
    }
    if (!effects.empty()) ui_.postEffects(std::move(effects));
    // Must come after the edits above, or the reported field would be missing from what is saved.
    if (m.storesProfile) store_.saveSettings();
    // The observer pointer is loaded once, so the null test and the call use the same value.
    if (m.kind == StatusKind::Battery)
        if (BatteryObserver* observer = batteryObserver_.load()) observer->onBattery(link, m);
}

} // namespace velkaro
