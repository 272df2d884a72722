// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window and page on the real layouts, with the simulated 4K receiver behind the HID
// seam: the window's timers run on a manual clock, the mouse and the protocol's pauses on another,
// so a test says exactly when time passes and checks what the mouse received.

#include "app/main_wnd.h"
#include "common/temp_folder.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/test_paths.h"
#include "support/ui/ui_harness.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace velkaro::test {

namespace h = ui::testing;

class PageFixture : public ::testing::Test {
  protected:
    // Receivers plugged in before the window opens.
    virtual std::vector<FamilyId> receivers() const { return {FamilyId::Wireless4K}; }

    void SetUp() override {
        h::application();
        ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res")));
        auto hid = std::make_unique<SimulatedHid>(deviceClock_);
        sim_ = hid.get();
        for (FamilyId kind : receivers())
            sim_->plug(kind);
        CMainWnd::Options options;
        options.hid = std::move(hid);
        options.notifications = std::make_unique<SimDeviceNotifications>(*sim_);
        options.pacing = &deviceClock_;
        options.dataFolder = data_.dataFolder();
        window_ = std::make_unique<CMainWnd>(std::move(options));
        ASSERT_TRUE(window_->create(nullptr, QString(), ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 0, 800, 572))
            << qPrintable(window_->lastError());
        if (!receivers().empty()) {
            ASSERT_TRUE(waitFor([&] {
                deviceClock_.advance(std::chrono::milliseconds(200));
                return page().anyLinkOnline();
            })) << "the simulated mouse was not recognised";
            // The first apply after start sends everything; the tests look at what follows.
            window_->postMessage(WM_APPLY_NOW);
            settle();
            sim_->clearReceivedReports();
        }
    }

    void TearDown() override {
        // Not destroyWindow(): its quit message would end the next test's modal loops at once.
        window_.reset();
        h::processEvents();
    }

    CMS_2_Page& page() { return window_->page(); }
    CMainWnd& window() { return *window_; }
    ProfileRecord current() { return page().store().currentCopy(); }

    template <class F> bool waitFor(F&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            h::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Lets posted messages reach the worker and waits until it has nothing left to do.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            h::processEvents();
            ASSERT_TRUE(page().worker().waitIdle(std::chrono::seconds(20)));
        }
        h::processEvents();
    }

    // Moves the window's clock on, then lets whatever that started finish.
    void pass(int ms) {
        uiClock_.advance(std::chrono::milliseconds(ms));
        settle();
    }

    // The output reports the mouse received since the last clear, as written.
    std::vector<std::vector<uint8_t>> received() const {
        std::vector<std::vector<uint8_t>> out;
        for (const SimReceivedReport& r : sim_->receivedReports())
            if (r.kind == SimReceivedReport::Kind::Output) out.push_back(r.bytes);
        return out;
    }
    static std::vector<std::vector<uint8_t>> framesOf(const std::vector<CommandBuffer>& commands) {
        std::vector<std::vector<uint8_t>> out;
        for (const CommandBuffer& c : commands)
            for (auto& f : reportsForLink(LinkKind::Wireless4K, c))
                out.push_back(f);
        return out;
    }

    template <class T> T* find(const char* name) { return window_->find<T>(QString::fromLatin1(name)); }
    // Opens a section by its check box, as the user does, unless it is open; a folded section's
    // controls are made only then.
    void openSection(const char* checkBox) {
        auto* box = find<ui::CheckBox>(checkBox);
        ASSERT_NE(box, nullptr) << checkBox;
        if (!box->isChecked()) {
            ASSERT_TRUE(h::click(window(), QString::fromLatin1(checkBox))) << checkBox;
        }
    }

    h::ManualTimerClock uiClock_;
    ManualClock deviceClock_;
    testing::TempFolder data_;
    SimulatedHid* sim_ = nullptr;
    std::unique_ptr<CMainWnd> window_;
};

} // namespace velkaro::test
