// SPDX-License-Identifier: GPL-3.0-or-later
// The composition root: what the environment makes of each seam, for the program and velkaro-cli.

#include "links/ble_link.h"
#include "platform/hidapi_device.h"
#include "sim/pacing_clock.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_ble_gatt.h"
#include "sim/simulated_hid.h"
#include "sim/simulated_wired.h"
#include "support/manual_clock.h"
#include "wiring/seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velkaro {
namespace {

// Sets an environment variable for one test (null: unset) and puts back what was there.
class ScopedEnvironment {
  public:
    // Only the pointer to the name is kept, so the name must outlive this object; the tests pass
    // string literals.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the text that getenv points to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs at the end of the scope even when an ASSERT leaves the test early, so the next test
    // sees the earlier environment.
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    // Empty when the variable was not set, which differs from a variable set to "": the first is
    // unset again, the second is restored as "".
    std::optional<std::string> old_;
};

TEST(HidApiFactory, SimulateSelectsTheReceivers) {
    ManualClock clock;
    ::setenv("VELKARO_SIMULATE", " 4k,bogus,2g4,4kalt ", 1);
    ::unsetenv("VELKARO_SIM_LOG");
    ::unsetenv("VELKARO_SIM_STATE");
    auto api = makeHidApiFromEnvironment(clock);
    // The factory returns the interface type, so the cast is what tells which implementation was
    // chosen.
    auto* sim = dynamic_cast<SimulatedHid*>(api.get());
    ASSERT_TRUE(sim);
    // Of the four names, "bogus" is ignored and the spaces around the list do no harm, which
    // leaves three receivers.
    EXPECT_EQ(sim->receivers().size(), 3u);
    EXPECT_EQ(sim->enumerate(0x1D57, 0xFA65).size(), 6u);
    EXPECT_EQ(sim->enumerate(0x1D57, 0xFA60).size(), 3u);
    ::setenv("VELKARO_SIMULATE", "", 1);
    // An empty value counts the same as an unset one: both select the real backend.
    EXPECT_TRUE(dynamic_cast<HidapiBackend*>(makeHidApiFromEnvironment(clock).get()));
    ::unsetenv("VELKARO_SIMULATE");
    EXPECT_TRUE(dynamic_cast<HidapiBackend*>(makeHidApiFromEnvironment(clock).get()));
}

TEST(SimulatedBleFactory, PicksTheSimulationOrTheSystem) {
    ManualClock clock;
    // One row per setting: whether the real GATT factory must be called, and whether the simulated
    // mouse is connected over BLE. The "4k" row is the middle case, simulated but without BLE.
    struct Case {
        const char* simulate;
        bool real;
        bool connected;
    } cases[] = {{"ble", false, true},
                 {"4k, ble", false, true},
                 {"4k", false, false},
                 {"", true, false},
                 {nullptr, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simulate ? c.simulate : "(unset)");
        // Created anew in each round, so every row starts from the environment as it was before
        // the loop.
        ScopedEnvironment simulate("VELKARO_SIMULATE", c.simulate);
        auto hid = makeHidApiFromEnvironment(clock);
        bool madeReal = false;
        // The callback stands for the real system. It must run only when nothing is simulated, and
        // the flag records whether it did.
        auto gatt = makeBleGattFromEnvironment(*hid, [&]() -> std::unique_ptr<BleGatt> {
            madeReal = true;
            return std::make_unique<NoBleGatt>();
        });
        ASSERT_NE(gatt, nullptr);
        EXPECT_EQ(madeReal, c.real);
        if (c.real) continue;
        const auto listed = hid->enumerate(kBleHidVendorId, kBleHidProductId);
        // The HID entry exists only while BLE is connected, but the GATT side lists its one device
        // either way. For "4k" that means no HID entry and one device marked as not connected.
        ASSERT_EQ(listed.size(), c.connected ? 1u : 0u);
        const auto devices = gatt->devices();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].connected, c.connected);
        if (!c.connected) continue;
        // The name the device-change handler tests, and the address the GATT side lists.
        const std::string& name = listed[0].path;
        EXPECT_NE(name.find(kBleVendorText), std::string::npos) << name;
        EXPECT_NE(name.find(kBleProductText), std::string::npos) << name;
        EXPECT_NE(name.find(bleAddressKey(devices[0].address)), std::string::npos) << name;
        // The receivers' family lists are unchanged by it.
        EXPECT_TRUE(hid->enumerate(0x1D57, 0x0091).empty());
    }
}

TEST(SimulatedWiredEnvironment, TheSimulationChoosesTheCable) {
    ManualClock clock;
    // One simulated HID serves all three blocks, so the charging state set in the second block is
    // still there in the third.
    SimulatedHid hid(clock);
    {
        ScopedEnvironment simulate("VELKARO_SIMULATE", nullptr);
        // Null means that nothing is simulated. A simulation without the cable gives an object
        // with the cable unplugged instead, as the last block checks.
        EXPECT_EQ(makeSimulatedWiredFromEnvironment(hid), nullptr);
    }
    {
        ScopedEnvironment simulate("VELKARO_SIMULATE", "2g4, wired");
        auto wired = makeSimulatedWiredFromEnvironment(hid);
        ASSERT_TRUE(wired);
        EXPECT_TRUE(wired->cablePlugged());
        // The receivers' mouse is the one that charges.
        EXPECT_EQ(&wired->mouse(), &hid.mouse());
        // Plugging the cable acts on the shared mouse, so the receivers' side sees it charging
        // too.
        EXPECT_TRUE(hid.mouse().settings().charging);
    }
    {
        // Simulating without the cable: still no real device is reached.
        ScopedEnvironment simulate("VELKARO_SIMULATE", "2g4");
        auto wired = makeSimulatedWiredFromEnvironment(hid);
        ASSERT_TRUE(wired);
        EXPECT_FALSE(wired->cablePlugged());
    }
}

TEST(PacingClock, OnlyTheSimulationGoesFastAndOnlyWhenAsked) {
    // The variable asks for speed when it is "1" or "yes", but not when it is "0", empty or unset.
    // In the {"1", false} row the request is ignored because the devices are real.
    struct Case {
        const char* fast;
        bool simulated;
        bool fastClock;
    } cases[] = {{"1", true, true},      {"yes", true, true}, {"0", true, false},     {"", true, false},
                 {nullptr, true, false}, {"1", false, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fast ? c.fast : "(unset)") + (c.simulated ? ", simulated" : ", real"));
        ScopedEnvironment fast("VELKARO_SIM_FAST", c.fast);
        // The clocks are compared by address, so pacingClock must return one of the two shared
        // instances and not a new object.
        Clock& clock = pacingClock(c.simulated);
        EXPECT_EQ(&clock == &fastPacingClock(), c.fastClock);
        EXPECT_EQ(&clock == &SystemClock::instance(), !c.fastClock);
    }
}

// The program's seams in one go: all simulated, or all real, never a mix.
TEST(ProgramSeams, TheSimulationReplacesEverySeam) {
    ScopedEnvironment simulate("VELKARO_SIMULATE", "4k, ble, wired");
    ScopedEnvironment fast("VELKARO_SIM_FAST", "1");
    // The log and state variables are cleared for the test, so values from the surrounding shell
    // cannot influence the simulation.
    ScopedEnvironment log("VELKARO_SIM_LOG", nullptr);
    ScopedEnvironment state("VELKARO_SIM_STATE", nullptr);
    bool madeReal = false;
    ProgramSeams seams = wireProgramSeams([&]() -> std::unique_ptr<BleGatt> {
        madeReal = true;
        return std::make_unique<NoBleGatt>();
    });
    ASSERT_NE(seams.simulated, nullptr);
    // The same object seen twice: hid owns it, and simulated only points to it, so it is valid no
    // longer than hid.
    EXPECT_EQ(seams.simulated, seams.hid.get());
    // Only "4k" names a receiver; "ble" and "wired" add their devices without adding to this list.
    EXPECT_EQ(seams.simulated->receivers().size(), 1u);
    EXPECT_EQ(seams.simulated->enumerate(kBleHidVendorId, kBleHidProductId).size(), 1u);
    EXPECT_NE(dynamic_cast<SimDeviceNotifications*>(seams.notifications.get()), nullptr);
    EXPECT_EQ(seams.pacing, &fastPacingClock());
    EXPECT_FALSE(madeReal);
    EXPECT_NE(dynamic_cast<SimulatedBleGatt*>(seams.bleGatt.get()), nullptr);
    ASSERT_TRUE(seams.wired);
    EXPECT_TRUE(seams.wired->cablePlugged());
    // Receivers and cable must share one mouse, or a change made over one link would not show on
    // the other.
    EXPECT_EQ(&seams.wired->mouse(), &seams.simulated->mouse());
    ASSERT_NE(seams.driverEntries(), nullptr);
    // One entry is enough to tell that the table is the simulation's own and not that of a loaded
    // library.
    EXPECT_EQ(seams.driverEntries()->WriteUSB, SimulatedWired::entries().WriteUSB);
}

TEST(ProgramSeams, WithoutTheSimulationEverySeamIsReal) {
    ScopedEnvironment simulate("VELKARO_SIMULATE", nullptr);
    // Fast pauses are for the simulation only.
    ScopedEnvironment fast("VELKARO_SIM_FAST", "1");
    bool madeReal = false;
    ProgramSeams seams = wireProgramSeams([&]() -> std::unique_ptr<BleGatt> {
        madeReal = true;
        return std::make_unique<NoBleGatt>();
    });
    EXPECT_NE(dynamic_cast<HidapiBackend*>(seams.hid.get()), nullptr);
    // Code that needs the simulation can test this pointer; with real devices it is null although
    // hid is set.
    EXPECT_EQ(seams.simulated, nullptr);
    EXPECT_EQ(seams.notifications, nullptr); // the main window's udev monitor
    EXPECT_EQ(seams.pacing, &SystemClock::instance());
    // Here the callback has to run, and the object it made is the one that ends up in bleGatt.
    EXPECT_TRUE(madeReal);
    EXPECT_NE(dynamic_cast<NoBleGatt*>(seams.bleGatt.get()), nullptr);
    EXPECT_EQ(seams.wired, nullptr);
    EXPECT_EQ(seams.driverEntries(), nullptr); // the driver library beside the program
}

} // namespace
} // namespace velkaro
