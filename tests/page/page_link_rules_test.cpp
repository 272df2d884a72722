// SPDX-License-Identifier: GPL-3.0-or-later
// What the page shows and changes for each link: the 2.4 GHz receiver's polling-rate cap, and the
// Bluetooth LE mouse without polling rate and debounce.

#include "page_fixture.h"

#include "sim/simulated_ble_gatt.h"
#include "support/test_paths.h"

#include <algorithm>

namespace velkaro::test {
namespace {

// Runs the page against a simulated 2.4 GHz receiver or Bluetooth LE mouse and checks both what it
// shows and what reaches the device. The link is chosen by the fixture: one lets the base SetUp
// plug in its receiver and wait for it, the other returns no receivers and builds the window
// itself. Tests then edit the store or click, let the worker settle, and look at controls, store
// and simulator. shown() counts a control that was never made as hidden, while find() returns null
// for it.
bool shown(CMainWnd& w, const char* name) {
    ui::Control* c = w.findControl(QString::fromLatin1(name));
    return c != nullptr && c->isVisible();
}

class Page2G4 : public PageFixture {
  protected:
    std::vector<FamilyId> receivers() const override { return {FamilyId::Wireless2G4}; }
};

TEST_F(Page2G4, CapsThePollingRateAt1000HzAndLiftsTheCapWhenTheReceiverGoes) {
    ASSERT_EQ(page().links().online2G4.load(), 1);
    // The rate options exist only once their section is open, so this must come before any find()
    // of them.
    openSection("ms_2_check_prate");
    // Stored rates count from 0 and option names from 1: 6 is 8000 Hz and belongs to option 7, and
    // the cap, 3, is 1000 Hz and option 4. The edit goes straight to the store, and refresh()
    // makes the page take it up and lower it.
    page().store().editCurrent([](ProfileRecord& p) { p.pollingRate = 6; });
    page().refresh();
    EXPECT_EQ(current().pollingRate, 3);
    EXPECT_TRUE(find<ui::Option>("ms_2_btn_prate_4")->isSelected());
    for (const char* hidden : {"ms_2_btn_prate_5", "ms_2_btn_prate_6", "ms_2_btn_prate_7"})
        EXPECT_FALSE(find<ui::Option>(hidden)->isVisible()) << hidden;
    pass(3000);
    EXPECT_TRUE(received().empty()) << "the lowered rate waits for the next apply";

    sim_->unplug(FamilyId::Wireless2G4);
    ASSERT_TRUE(waitFor([&] { return page().links().online2G4.load() == 0; }));
    // Events still queued around the unplugging are run before the options are read.
    h::processEvents();
    for (const char* back : {"ms_2_btn_prate_5", "ms_2_btn_prate_6", "ms_2_btn_prate_7"})
        EXPECT_TRUE(find<ui::Option>(back)->isVisible()) << back;
    EXPECT_FALSE(shown(window(), "battery")) << "no battery level without a mouse";
}

TEST_F(Page2G4, ThePollingRateSectionOpenedLaterOffersOnlyWhatTheReceiverCarries) {
    EXPECT_EQ(find<ui::Option>("ms_2_btn_prate_5"), nullptr) << "made before it was opened";
    openSection("ms_2_check_prate");
    // Nothing is refreshed here: the receiver was online before these options were made, so the
    // cap has to take effect as the section is built.
    EXPECT_TRUE(find<ui::Option>("ms_2_btn_prate_4")->isSelected());
    for (const char* hidden : {"ms_2_btn_prate_5", "ms_2_btn_prate_6", "ms_2_btn_prate_7"})
        EXPECT_FALSE(find<ui::Option>(hidden)->isVisible()) << hidden;
}

// Every stored rate above 1000 Hz (2000, 4000, 8000), met through a profile switch: the page shows
// and keeps 1000 Hz, and 1000 Hz is what goes out on the receiver.
TEST_F(Page2G4, EveryRateAbove1000HzIsSentAs1000Hz) {
    openSection("ms_2_check_prate");
    for (int32_t rate : {4, 5, 6}) {
        SCOPED_TRACE(rate);
        // A fresh copy each round; fast keeps the uncapped rate even after the page lowers the
        // stored profile, so both commands can be built below.
        ProfileRecord fast = current();
        fast.pollingRate = rate;
        const int position = page().store().appendProfile(fast);
        // appendProfile() is called on the store, so the list gets its row by hand; the position
        // then selects the same profile in both.
        find<ui::List>("ms_2_list_profile")->addTextItem(QStringLiteral("Fast"), 22);
        // Cleared right before the switch, so reports found later come from it and not from an
        // earlier round.
        sim_->clearReceivedReports();
        ASSERT_TRUE(h::selectListItem(window(), QStringLiteral("ms_2_list_profile"), position));
        settle();
        ASSERT_EQ(page().store().currentProfile(), position);
        EXPECT_EQ(current().pollingRate, 3);
        EXPECT_TRUE(find<ui::Option>("ms_2_btn_prate_4")->isSelected());
        for (const char* hidden : {"ms_2_btn_prate_5", "ms_2_btn_prate_6", "ms_2_btn_prate_7"})
            EXPECT_FALSE(find<ui::Option>(hidden)->isVisible()) << hidden;
        ProfileRecord capped = fast;
        capped.pollingRate = 3;
        // The 2.4 GHz receiver takes its commands as feature reports.
        std::vector<std::vector<uint8_t>> all;
        // received() keeps output reports only and would drop these, so the whole record is
        // copied.
        for (const SimReceivedReport& r : sim_->receivedReports())
            all.push_back(r.bytes);
        // With nothing recorded, the search for the uncapped frames below would succeed without
        // proving anything.
        ASSERT_FALSE(all.empty()) << "the profile switch sent nothing";
        for (const auto& frame : reportsForLink(LinkKind::Wireless2G4, buildPollingRateCommand(capped)))
            EXPECT_NE(std::find(all.begin(), all.end(), frame), all.end()) << "1000 Hz was not sent";
        // capped and fast differ only in the polling rate, so finding one of these frames would
        // mean that the page sent the rate as stored.
        for (const auto& frame : reportsForLink(LinkKind::Wireless2G4, buildPollingRateCommand(fast)))
            EXPECT_EQ(std::find(all.begin(), all.end(), frame), all.end()) << "the stored rate went out";
    }
}

class PageBle : public PageFixture {
  protected:
    std::vector<FamilyId> receivers() const override { return {}; }
    // Replaces the base SetUp, which supplies no GATT access. The mouse is plugged in before the
    // window is created, so the page meets it at start.
    void SetUp() override {
        h::application();
        ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res")));
        auto hid = std::make_unique<SimulatedHid>(deviceClock_);
        // The plain pointer is taken before the object moves into the options; the GATT and
        // notification simulators share that same object.
        sim_ = hid.get();
        sim_->plugBleMouse();
        CMainWnd::Options options;
        options.bleGatt = std::make_unique<SimulatedBleGatt>(*sim_);
        options.hid = std::move(hid);
        options.notifications = std::make_unique<SimDeviceNotifications>(*sim_);
        options.pacing = &deviceClock_;
        options.dataFolder = data_.dataFolder();
        window_ = std::make_unique<CMainWnd>(std::move(options));
        ASSERT_TRUE(window_->create(nullptr, QString(), ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 0, 800, 572));
        h::processEvents();
    }
};

TEST_F(PageBle, HidesPollingRateAndDebounceShowsFullBatteryAndWritesChanges) {
    ASSERT_EQ(page().links().bleOnline.load(), 1);
    EXPECT_TRUE(shown(window(), "ms_2_BLE"));
    EXPECT_EQ(find<ui::Progress>("ms_2_progress_power")->value(), 100);
    // Parts of a folded section may not exist yet, so shown() is used, which accepts a missing
    // control as hidden.
    for (const char* hidden : {"ms_2_check_prate", "ms_2_ver_prate", "ms_2_panel_prate",
                               "ms_2_check_key_debounce", "ms_2_hor_key_debounce"})
        EXPECT_FALSE(shown(window(), hidden)) << hidden;

    pass(2000); // the subscription, two seconds after the link came up, finds the mouse's address
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_option_dpi_step_4")));
    settle();
    // Step names count from 1 and stages from 0, so step 4 is stage 3. Reading the simulated
    // mouse, not the store, proves that the write arrived.
    EXPECT_EQ(sim_->mouse().settings().dpiStage, 3);
}

} // namespace
} // namespace velkaro::test
