// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol_fixtures.h"
#include "store_fixture.h"

#include "platform/window_messages.h"
#include "protocol/apply_plan.h"
#include "protocol/status_decoder.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

using E = UiEffect;

std::vector<UiEffect> linkUp(const char* indicator) {
    return {E::show(indicator), E::linkPanelRules(), E::message(WM_LINK_STATE_CHANGED)};
}
std::vector<UiEffect> linkDown(const char* indicator) {
    return {E::hide(indicator), E::linkPanelRules(), E::message(WM_LINK_STATE_CHANGED)};
}
std::vector<UiEffect> concat(std::initializer_list<std::vector<UiEffect>> parts) {
    std::vector<UiEffect> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class StatusDecoderTest : public ::testing::Test {
  protected:
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};

    void report(LinkKind link, const std::string& hexBytes) {
        const auto b = testing::hex(hexBytes);
        if (link == LinkKind::Wireless4KAlt || link == LinkKind::Wired) {
            decoder.onStatusBytes(link, b.data(), b.size());
        } else if (link == LinkKind::BluetoothLE) {
            decoder.decodeBle(uint16_t(b[0] | b[1] << 8), uint16_t(b[2] | b[3] << 8));
        } else {
            decoder.onStatusWords(link, uint16_t(b[1] | b[2] << 8), uint16_t(b[3] | b[4] << 8));
        }
    }
    std::vector<std::vector<UiEffect>> batches() const { return ui.batches(); }
};

TEST_F(StatusDecoderTest, DpiStageSwitchIsShownStoredAndNotSentBack) {
    report(LinkKind::Wireless2G4, "03 91 10 03 00");
    const ProfileRecord current = fx.store.currentCopy();
    EXPECT_EQ(current.dpiStage, 2);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0],
              (std::vector<UiEffect>{E::selectOption("ms_2_option_dpi_step_3"),
                                     E::message(WM_DPI_STAGE_SWITCHED, 1, current.dpiValue[2])}));
    EXPECT_EQ(fx.savedCurrent().dpiStage, 2);
    EXPECT_TRUE(planApply(current, fx.store.lastAppliedCopy(), false).empty());
}

TEST_F(StatusDecoderTest, ReportedFieldDoesNotMarkUnsentEditsAsSent) {
    // A DPI value moved on the page but not applied yet must still reach the mouse.
    fx.store.editCurrent([](ProfileRecord& p) {
        p.dpiValue[0] = 100;
        p.keyDebounce = 9;
    });
    report(LinkKind::Wireless4K, "03 91 10 02 00");
    report(LinkKind::BluetoothLE, "91 70 30 00");
    const ProfileRecord last = fx.store.lastAppliedCopy();
    EXPECT_EQ(last.dpiStage, 1);
    EXPECT_EQ(last.lightingMode, 3);
    EXPECT_EQ(last.dpiValue[0], 8);
    EXPECT_EQ(last.keyDebounce, 4);
    const auto plan = planApply(fx.store.currentCopy(), last, false);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].code(), 0x04);
    EXPECT_EQ(plan[0].bytes[8], 99);
    EXPECT_EQ(plan[1].code(), 0x05);
    // The file holds everything current holds, sent or not.
    EXPECT_EQ(fx.savedCurrent().dpiValue[0], 100);
}

TEST_F(StatusDecoderTest, PollingRateIsMappedBackAndReselected) {
    report(LinkKind::Wireless2G4, "03 91 20 40 00");
    EXPECT_EQ(fx.store.currentCopy().pollingRate, 6);
    EXPECT_EQ(fx.store.lastAppliedCopy().pollingRate, 6);
    EXPECT_EQ(batches().back(), std::vector<UiEffect>{E::selectOption("ms_2_btn_prate_7")});

    // An unknown code keeps the rate, but re-selects its option and still writes the file.
    fx.store.editCurrent([](ProfileRecord& p) { p.moveMode = 1; });
    ASSERT_TRUE(fx.store.changedSinceSave());
    report(LinkKind::Wireless4K, "03 91 20 03 00");
    EXPECT_EQ(fx.store.currentCopy().pollingRate, 6);
    EXPECT_EQ(batches().back(), std::vector<UiEffect>{E::selectOption("ms_2_btn_prate_7")});
    EXPECT_FALSE(fx.store.changedSinceSave());
    EXPECT_EQ(fx.savedCurrent().moveMode, 1);
}

TEST_F(StatusDecoderTest, BatteryLevelBringsTheLinkOnline) {
    report(LinkKind::Wireless2G4, "03 91 40 01 37");
    EXPECT_EQ(links.online2G4.load(), 1);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0],
              concat({{E::startTimer(TIMER_LINK_2G4_TIMEOUT, 6000), E::stopTimer(TIMER_CHARGE_ANIMATION)},
                      linkUp("ms_2_wireless"),
                      {E::progress("ms_2_progress_power", 55), E::setText("ms_2_label_power", "55%")}}));
    // Already online: only the timer, the ring stop and the level; level 0 is not shown.
    report(LinkKind::Wireless2G4, "03 91 40 00 00");
    EXPECT_EQ(batches()[1], (std::vector<UiEffect>{E::startTimer(TIMER_LINK_2G4_TIMEOUT, 6000),
                                                   E::stopTimer(TIMER_CHARGE_ANIMATION)}));
}

TEST_F(StatusDecoderTest, ChargingOnTheCableTakesTheReceiverOffline) {
    links.wiredState = 1;
    links.online2G4 = 1;
    report(LinkKind::Wireless2G4, "03 91 40 03 00");
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_EQ(batches()[0], concat({{E::startTimer(TIMER_LINK_2G4_TIMEOUT, 6000),
                                     E::startTimer(TIMER_CHARGE_ANIMATION, 30, true),
                                     E::setTextKey("ms_2_label_power", "charging_text")},
                                    linkDown("ms_2_wireless")}));

    links.online4K = 1;
    report(LinkKind::Wireless4K, "03 91 40 03 00");
    EXPECT_EQ(links.online4K.load(), 0);
    EXPECT_EQ(batches()[1].back(), E::message(WM_LINK_STATE_CHANGED));

    // Without the cable a charging mouse keeps its receiver link.
    links.wiredState = 2;
    report(LinkKind::Wireless4K, "03 91 40 03 00");
    EXPECT_EQ(links.online4K.load(), 1);
}

TEST_F(StatusDecoderTest, SharedFourKIndicatorStaysWhileTheOtherLayoutIsOnline) {
    links.wiredState = 1;
    links.online4K = 1;
    links.online4KAlt = 1;
    report(LinkKind::Wireless4KAlt, "03 91 40 03 00");
    EXPECT_EQ(links.online4KAlt.load(), 0);
    EXPECT_EQ(batches()[0], (std::vector<UiEffect>{E::startTimer(TIMER_LINK_4K_ALT_TIMEOUT, 6000),
                                                   E::startTimer(TIMER_CHARGE_ANIMATION, 30, true),
                                                   E::setTextKey("ms_2_label_power", "charging_text"),
                                                   E::linkPanelRules(), E::message(WM_LINK_STATE_CHANGED)}));
    report(LinkKind::Wireless4K, "03 91 40 03 00");
    EXPECT_EQ(batches()[1].at(3), E::hide("ms_2_wireless_4k"));
}

TEST_F(StatusDecoderTest, FullyCharged) {
    report(LinkKind::Wireless4K, "03 91 40 02 00");
    EXPECT_EQ(links.online4K.load(), 1);
    EXPECT_EQ(batches()[0],
              concat({{E::startTimer(TIMER_LINK_4K_TIMEOUT, 6000), E::stopTimer(TIMER_CHARGE_ANIMATION)},
                      linkUp("ms_2_wireless_4k"),
                      {E::progress("ms_2_progress_power", 100), E::setText("ms_2_label_power", "100%"),
                       E::stopTimer(TIMER_CHARGE_ANIMATION)}}));
}

TEST_F(StatusDecoderTest, BluetoothBatteryDrivesNoLinkFlag) {
    report(LinkKind::BluetoothLE, "91 40 01 00");
    report(LinkKind::BluetoothLE, "91 40 03 00");
    report(LinkKind::BluetoothLE, "91 40 02 00");
    report(LinkKind::BluetoothLE, "91 40 01 65"); // 101 is not shown
    const auto b = batches();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0], (std::vector<UiEffect>{E::stopTimer(TIMER_CHARGE_ANIMATION),
                                           E::progress("ms_2_progress_power", 0),
                                           E::setText("ms_2_label_power", "0%")}));
    EXPECT_EQ(b[1], (std::vector<UiEffect>{E::setTextKey("ms_2_label_power", "charging_text"),
                                           E::startTimer(TIMER_CHARGE_ANIMATION, 30, true)}));
    EXPECT_EQ(b[2], (std::vector<UiEffect>{E::stopTimer(TIMER_CHARGE_ANIMATION),
                                           E::progress("ms_2_progress_power", 100),
                                           E::setText("ms_2_label_power", "100%")}));
    EXPECT_EQ(b[3], std::vector<UiEffect>{E::stopTimer(TIMER_CHARGE_ANIMATION)});
    EXPECT_EQ(links.online2G4.load() + links.online4K.load() + links.online4KAlt.load(), 0);
}

TEST_F(StatusDecoderTest, AcknowledgementSetsAndClearsTheFlag) {
    for (LinkKind link : {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wireless4KAlt}) {
        report(link, "03 91 50 00 00");
        EXPECT_EQ(links.ackReceived.load(), 1);
        report(link, "03 91 50 01 00");
        EXPECT_EQ(links.ackReceived.load(), 0);
    }
    report(LinkKind::BluetoothLE, "91 50 00 00");
    EXPECT_EQ(links.ackReceived.load(), 1);
    EXPECT_TRUE(batches().empty());
}

TEST_F(StatusDecoderTest, LightingModeFromEachLink) {
    report(LinkKind::BluetoothLE, "91 70 50 00");
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 5);
    EXPECT_EQ(batches().back(),
              (std::vector<UiEffect>{E::selectComboItem("ms_2_combo_light", 5), E::lightingRule()}));

    ui.clear();
    report(LinkKind::Wireless2G4, "03 91 70 02 00");
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 2);
    EXPECT_EQ(fx.store.lastAppliedCopy().lightingMode, 2);
    EXPECT_EQ(fx.savedCurrent().lightingMode, 2);
    report(LinkKind::Wireless2G4, "03 91 70 08 00");
    report(LinkKind::Wireless4KAlt, "03 91 70 04 00");
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 2);
    EXPECT_TRUE(batches().empty());
}

TEST_F(StatusDecoderTest, BluetoothPollingRateIsStoredUnmapped) {
    report(LinkKind::BluetoothLE, "91 20 07 00");
    EXPECT_EQ(fx.store.currentCopy().pollingRate, 7);
    EXPECT_TRUE(batches().empty());
    report(LinkKind::BluetoothLE, "91 20 09 00");
    EXPECT_EQ(fx.store.currentCopy().pollingRate, 7);
}

TEST_F(StatusDecoderTest, AlternativeLayoutReadsTheStageFromOneByte) {
    report(LinkKind::Wireless4KAlt, "03 91 10 04 07");
    EXPECT_EQ(fx.store.currentCopy().dpiStage, 3);
    report(LinkKind::Wireless4K, "03 91 10 04 07"); // 0x0704 is no stage
    EXPECT_EQ(fx.store.currentCopy().dpiStage, 3);
    report(LinkKind::Wireless4KAlt, "03 91 20 40 00"); // not decoded on this layout
    EXPECT_EQ(fx.store.currentCopy().pollingRate, 6);
    report(LinkKind::Wireless4KAlt, "03 91 40 01 20");
    EXPECT_EQ(links.online4KAlt.load(), 1);
    EXPECT_EQ(batches().back().front(), E::startTimer(TIMER_LINK_4K_ALT_TIMEOUT, 6000));
    EXPECT_EQ(batches().back().back(), E::setText("ms_2_label_power", "32%"));
}

TEST_F(StatusDecoderTest, ShortAndEmptyBuffersAreHarmless) {
    const uint8_t two[2] = {0x03, 0x91};
    decoder.onStatusBytes(LinkKind::Wireless4KAlt, two, 2);
    decoder.onStatusBytes(LinkKind::Wireless4KAlt, nullptr, 0);
    const uint8_t three[3] = {0x03, 0x91, 0x40}; // battery with the value cut off reads as zero
    decoder.onStatusBytes(LinkKind::Wireless4KAlt, three, 3);
    EXPECT_EQ(links.online4KAlt.load(), 1);
}

TEST_F(StatusDecoderTest, MeaningWithAStageOutsideTheRecordIsRefused) {
    StatusMeaning m;
    m.kind = StatusKind::DpiStage;
    m.storesProfile = true;
    for (int32_t stage : {-1, 8, 1000}) {
        m.dpiStage = stage;
        decoder.apply(LinkKind::Wireless2G4, m);
    }
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(fx.store.currentCopy().dpiStage, 1);
}

TEST_F(StatusDecoderTest, OtherMarkersAndUnknownSubTypesChangeNothing) {
    fx.store.editCurrent([](ProfileRecord& p) { p.moveMode = 1; });
    const ProfileRecord before = fx.store.currentCopy();
    for (LinkKind link : {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wireless4KAlt}) {
        report(link, "03 92 10 02 00");
        report(link, "03 90 40 01 50");
        report(link, "03 91 30 01 00");
        report(link, "03 91 60 05 00");
        report(link, "03 91 80 06 00");
    }
    report(LinkKind::BluetoothLE, "92 70 50 00");
    report(LinkKind::BluetoothLE, "91 90 01 00");
    EXPECT_TRUE(batches().empty());
    EXPECT_TRUE(testing::sameRecord(before, fx.store.currentCopy()));
    EXPECT_TRUE(fx.store.changedSinceSave()); // nothing saved either
    EXPECT_EQ(links.online2G4.load() + links.online4K.load() + links.online4KAlt.load() +
                  links.ackReceived.load(),
              0);

    report(LinkKind::Wireless2G4, "03 91 80 05 00"); // a confirmation saves
    EXPECT_FALSE(fx.store.changedSinceSave());
}

TEST(DecodeStatusReport, MeaningByLink) {
    struct Case {
        LinkKind link;
        const char* bytes;
        StatusKind kind;
    } cases[] = {
        {LinkKind::Wireless2G4, "03 91 10 08 00", StatusKind::DpiStage},
        {LinkKind::Wireless2G4, "03 91 10 09 00", StatusKind::Ignored},
        {LinkKind::Wireless2G4, "03 91 10 00 00", StatusKind::Ignored},
        {LinkKind::Wireless2G4, "02 91 10 01 00", StatusKind::Ignored}, // not a status report
        {LinkKind::Wireless4K, "03 91 60 03 00", StatusKind::Info},
        {LinkKind::Wireless4K, "03 91 80 01 00", StatusKind::Confirm},
        {LinkKind::Wireless4KAlt, "03 91 60 03 00", StatusKind::Ignored},
        {LinkKind::Wireless4KAlt, "03 91 80 01 00", StatusKind::Ignored},
        {LinkKind::Wireless4KAlt, "03 91 50 00 00", StatusKind::Acknowledge},
        {LinkKind::Wired, "00 91 10 02 00", StatusKind::DpiStage}, // byte 0 of driver buffers is not read
        {LinkKind::BluetoothLE, "91 10 02 00", StatusKind::DpiStage},
        {LinkKind::BluetoothLE, "91 20 00 00", StatusKind::Ignored},
        {LinkKind::BluetoothLE, "91 70 F3 00", StatusKind::LightingMode},
        {LinkKind::BluetoothLE, "91", StatusKind::Ignored},
    };
    for (const auto& k : cases) {
        const auto b = testing::hex(k.bytes);
        EXPECT_EQ(decodeStatusReport(k.link, b.data(), b.size()).kind, k.kind) << k.bytes;
    }
    const auto ble = testing::hex("91 70 F3 00");
    EXPECT_EQ(decodeStatusReport(LinkKind::BluetoothLE, ble.data(), ble.size()).lightingMode, 15);
    const auto rate = testing::hex("03 91 20 10 00");
    const StatusMeaning m = decodeStatusReport(LinkKind::Wireless2G4, rate.data(), rate.size());
    EXPECT_EQ(m.pollingRate, 1);
    EXPECT_EQ(describeStatus(m), "polling rate index 1");
}

} // namespace
} // namespace velkaro
