// SPDX-License-Identifier: GPL-3.0-or-later
// One status decoder against any report: the build names the link (VELKARO_FUZZ_LINK), and the
// input reaches that link's decoder exactly as its reader hands it over. A report changes only the
// field it reports, within that field's range, and leaves every link flag 0 or 1.

#include "fuzz_support.h"

#include "profiles/settings_store.h"
#include "protocol/battery_watch.h"
#include "protocol/status_decoder.h"
#include "support/map_text_lookup.h"
#include "support/recording_ui_sink.h"

#include <array>
#include <cstring>

namespace {

using namespace velkaro;
using fuzz::check;

constexpr LinkKind kLink = LinkKind::VELKARO_FUZZ_LINK;

struct Decoding {
    MapTextLookup texts;
    SettingsStore store{fuzz::freshFolder("status"), texts};
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{store, links, ui};
    BatteryWatch watch{ui};
    Decoding() {
        store.loadSettingsReadOnly();
        decoder.setBatteryObserver(&watch);
    }
};

uint8_t at(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

void hand(Decoding& d, const uint8_t* data, size_t size) {
    switch (kLink) {
    case LinkKind::Wireless2G4:
    case LinkKind::Wireless4K: {
        // The reader: a report whose byte 0 is 0x03, read into a zeroed 100-byte buffer.
        const uint16_t code = uint16_t(at(data, size, 1) | (at(data, size, 2) << 8));
        const uint16_t value = uint16_t(at(data, size, 3) | (at(data, size, 4) << 8));
        d.decoder.onStatusWords(kLink, code, value);
        break;
    }
    case LinkKind::Wireless4KAlt: {
        std::array<uint8_t, 100> buffer{};
        std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
        d.decoder.onStatusBytes(kLink, buffer.data(), buffer.size());
        break;
    }
    case LinkKind::BluetoothLE:
        // The notification value: marker and sub-type, then the value's two bytes.
        d.decoder.decodeBle(uint16_t(at(data, size, 0) | (at(data, size, 1) << 8)),
                            uint16_t(at(data, size, 2) | (at(data, size, 3) << 8)));
        break;
    case LinkKind::Wired:
        d.decoder.onStatusBytes(kLink, data, size);
        break;
    }
}

bool isFlag(const std::atomic<int32_t>& f) {
    const int32_t v = f.load();
    return v == 0 || v == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Decoding d;
    const StatusMeaning m = decodeStatusReport(kLink, data, size);
    check(!describeStatus(m).empty(), "every meaning can be described");
    if (m.kind == StatusKind::DpiStage) check(m.dpiStage >= 0 && m.dpiStage < kDpiStages, "stage range");
    if (m.kind == StatusKind::Battery && m.showsLevel) check(m.level >= 0 && m.level <= 100, "level range");
    if (m.kind == StatusKind::PollingRate && m.pollingRate)
        check(*m.pollingRate >= 0 && *m.pollingRate <= 8, "polling rate range");

    const ProfileRecord before = d.store.currentCopy();
    hand(d, data, size);
    ProfileRecord after = d.store.currentCopy();
    check(after.dpiStage >= 0 && after.dpiStage < kDpiStages, "a stored stage in range");
    check(after.lightingMode >= 0 && after.lightingMode <= 15, "a stored lighting mode in range");
    after.dpiStage = before.dpiStage;
    after.pollingRate = before.pollingRate;
    after.lightingMode = before.lightingMode;
    check(std::memcmp(&after, &before, sizeof after) == 0, "a report changes only its own field");
    for (const auto* f : {&d.links.online2G4, &d.links.online4K, &d.links.online4KAlt, &d.links.ackReceived})
        check(isFlag(*f), "link flags stay 0 or 1");
    for (const UiEffect& e : d.ui.effects())
        if (e.kind == UiEffect::Kind::SetProgress) check(e.value >= 0 && e.value <= 100, "progress range");
    d.ui.clear();
    return 0;
}
