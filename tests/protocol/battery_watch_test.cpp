// SPDX-License-Identifier: GPL-3.0-or-later
// The low-battery rule, and what the battery watch behind the status decoder posts to the window:
// the level and charging state for the tray, and the warning once per discharge.
#include "protocol/battery_watch.h"
#include "store_fixture.h"

#include "platform/window_messages.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace velkaro {
namespace {

struct Step {
    BatteryState state;
    std::optional<int> level;
    bool warns;
};

constexpr BatteryState kOn = BatteryState::OnBattery;
constexpr BatteryState kCharging = BatteryState::Charging;
constexpr BatteryState kFull = BatteryState::Full;

struct RuleCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(LowBatteryRule, WarnsOncePerDischarge) {
    const RuleCase cases[] = {
        {"80 to 14 warns once", {{kOn, 80, false}, {kOn, 14, true}, {kOn, 14, false}}},
        {"14 to 12 warns no more", {{kOn, 14, true}, {kOn, 12, false}, {kOn, 1, false}}},
        {"charging, then 14 warns again",
         {{kOn, 14, true}, {kCharging, std::nullopt, false}, {kOn, 14, true}, {kOn, 13, false}}},
        {"16 to 15 warns", {{kOn, 16, false}, {kOn, 15, true}}},
        {"above the level again re-arms it", {{kOn, 10, true}, {kOn, 16, false}, {kOn, 15, true}}},
        {"fully charged re-arms it", {{kOn, 5, true}, {kFull, 100, false}, {kOn, 9, true}}},
        {"a report without a level changes nothing",
         {{kOn, 12, true}, {kOn, std::nullopt, false}, {kOn, 11, false}}},
        {"charging at a low level does not warn", {{kCharging, 3, false}, {kCharging, 10, false}}},
        {"an empty battery warns", {{kOn, 0, true}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        LowBatteryRule rule;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(rule.onReport(c.steps[i].state, c.steps[i].level), c.steps[i].warns) << "step " << i;
    }
}

TEST(BatteryNotice, SurvivesTheMessage) {
    for (const BatteryNotice& n :
         {BatteryNotice{80, false, false}, BatteryNotice{14, false, true}, BatteryNotice{-1, true, false},
          BatteryNotice{0, true, true}, BatteryNotice{100, false, false}}) {
        const auto [w, l] = encodeBatteryNotice(n);
        EXPECT_EQ(decodeBatteryNotice(w, l), n) << n.level;
    }
    EXPECT_EQ(decodeBatteryNotice(101, 0).level, -1) << "no level past 100";
}

// The watch behind a real decoder, fed the reports' bytes as the readers hand them over.
struct BatteryWatchTest : ::testing::Test {
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    BatteryWatch watch{ui};

    BatteryWatchTest() { decoder.setBatteryObserver(&watch); }

    // 03 91 40 <state> <level> on a receiver: state 1 on battery, 2 full, 3 charging.
    void report(LinkKind link, uint8_t state, uint8_t level) {
        const uint8_t bytes[] = {0x03, 0x91, 0x40, state, level};
        decoder.apply(link, decodeStatusReport(link, bytes, sizeof bytes));
    }
    std::vector<BatteryNotice> notices() const {
        std::vector<BatteryNotice> out;
        for (const auto& m : ui.messages())
            if (m.message == WM_BATTERY_STATUS) out.push_back(decodeBatteryNotice(m.wParam, m.lParam));
        return out;
    }
};

TEST_F(BatteryWatchTest, PostsWhatChangesAndTheWarningOnceWhateverLinkReports) {
    report(LinkKind::Wireless4K, 1, 80);
    report(LinkKind::Wireless2G4, 1, 80);
    report(LinkKind::Wireless4KAlt, 1, 80);
    report(LinkKind::Wireless4K, 1, 14);
    report(LinkKind::Wireless2G4, 1, 14);
    report(LinkKind::Wireless4KAlt, 1, 14);
    report(LinkKind::Wireless4K, 1, 12);
    EXPECT_EQ(notices(),
              (std::vector<BatteryNotice>{{80, false, false}, {14, false, true}, {12, false, false}}));

    // The cable: the receivers report charging with no level; the last level stays shown.
    ui.clear();
    report(LinkKind::Wireless2G4, 3, 0);
    report(LinkKind::Wireless4K, 3, 0);
    report(LinkKind::Wireless4K, 3, 40);
    report(LinkKind::Wireless4K, 2, 100);
    report(LinkKind::Wireless4K, 1, 14);
    EXPECT_EQ(notices(), (std::vector<BatteryNotice>{
                             {12, true, false}, {40, true, false}, {100, false, false}, {14, false, true}}));
}

TEST_F(BatteryWatchTest, BluetoothReportsAndLevelsNotShownFollowTheDecoder) {
    // Bluetooth LE values are 91 40 <state> <level>: the level shown there, 0 included.
    const uint8_t ble[] = {0x91, 0x40, 0x01, 0x00};
    decoder.apply(LinkKind::BluetoothLE, decodeStatusReport(LinkKind::BluetoothLE, ble, sizeof ble));
    // A receiver's level 0 is not shown, so it is no news.
    report(LinkKind::Wireless4K, 1, 0);
    EXPECT_EQ(notices(), (std::vector<BatteryNotice>{{0, false, true}}));
    // Other reports are not the watch's business.
    ui.clear();
    const uint8_t dpi[] = {0x03, 0x91, 0x10, 0x02, 0x00};
    decoder.apply(LinkKind::Wireless4K, decodeStatusReport(LinkKind::Wireless4K, dpi, sizeof dpi));
    EXPECT_TRUE(notices().empty());
}

// Three receivers' readers decoding each level of the same falling battery at once: one warning.
// Run under ThreadSanitizer.
TEST_F(BatteryWatchTest, ReadersAtOnceWarnOnce) {
    std::barrier level(3);
    std::vector<std::thread> readers;
    for (LinkKind link : {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wireless4KAlt})
        readers.emplace_back([this, link, &level] {
            for (int percent = 30; percent >= 5; --percent) {
                report(link, 1, uint8_t(percent));
                level.arrive_and_wait();
            }
        });
    for (auto& t : readers)
        t.join();
    int warnings = 0;
    for (const BatteryNotice& n : notices())
        warnings += n.lowBattery ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    decoder.setBatteryObserver(nullptr);
    report(LinkKind::Wireless4K, 3, 0);
    EXPECT_FALSE(notices().back().charging) << "no observer, nothing posted";
}

} // namespace
} // namespace velkaro
