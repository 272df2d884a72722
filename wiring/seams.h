// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The composition root's choices. With VELKARO_SIMULATE set and non-empty ("2g4", "4k", "4kalt",
// "ble", "wired", comma-separated) every seam gets the simulated mouse: the receivers, the mouse
// connected over Bluetooth LE and the mouse on its cable, with VELKARO_SIM_LOG and
// VELKARO_SIM_STATE as its log and state files, its own plug notifications, and with
// VELKARO_SIM_FAST its fifty-fold shorter pauses. Otherwise the real hidapi, the system's
// Bluetooth LE, the driver library beside the program, the udev monitor and the system clock.
// This is the only code that reads those variables; the layers below get what it made.

#include "links/ble_gatt.h"
#include "links/driver_link_entries.h"
#include "platform/clock.h"
#include "platform/device_notifications.h"
#include "platform/hid_api.h"
#include "sim/simulated_hid.h"
#include "sim/simulated_wired.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velkaro {

// What the environment asks for.
struct SimulationRequest {
    std::string simulate;             // VELKARO_SIMULATE as set; non-empty: the simulated receivers
    std::vector<std::string> devices; // its names, blanks around each trimmed, empty ones dropped
    std::string logPath;              // VELKARO_SIM_LOG
    std::string statePath;            // VELKARO_SIM_STATE
    bool fast = false;                // VELKARO_SIM_FAST set, non-empty and not "0"

    static SimulationRequest fromEnvironment();
};

// The simulated receivers (and the Bluetooth LE mouse's HID side), else the real hidapi.
std::unique_ptr<HidApi> makeHidApi(const SimulationRequest& request, Clock& clock);
std::unique_ptr<HidApi> makeHidApiFromEnvironment(Clock& clock);

// The simulated mouse's GATT side over hid when simulating on the simulated receivers (connected
// when the list names "ble"), else the system's, made by makeReal (the program's BlueZ backend).
using RealBleGattMaker = std::function<std::unique_ptr<BleGatt>()>;
std::unique_ptr<BleGatt> makeBleGatt(const SimulationRequest& request, HidApi& hid,
                                     const RealBleGattMaker& makeReal);
std::unique_ptr<BleGatt> makeBleGattFromEnvironment(HidApi& hid, const RealBleGattMaker& makeReal);

// When the list names anything, the mouse on its cable, sharing the simulated receivers' mouse when
// hid is the simulation; plugged in from the start when the list names "wired", else out, as the
// simulation never reaches real devices. Null otherwise: the program loads the real library.
std::unique_ptr<SimulatedWired> makeSimulatedWired(const SimulationRequest& request, HidApi& hid);
std::unique_ptr<SimulatedWired> makeSimulatedWiredFromEnvironment(HidApi& hid);

// The simulation's plug notifications when hid is the simulation; null for the udev monitor,
// which the main window drives from its event loop.
std::unique_ptr<DeviceNotifications> makeDeviceNotifications(HidApi& hid);

// The clock whose pauses pace the commands: the fast one for the simulation under
// VELKARO_SIM_FAST, else the system clock.
Clock& pacingClock(const SimulationRequest& request, bool simulated);
Clock& pacingClock(bool simulated);

// Every seam of the program, chosen in one go.
struct ProgramSeams {
    std::unique_ptr<HidApi> hid;
    SimulatedHid* simulated = nullptr;                  // hid, when it is the simulation
    std::unique_ptr<DeviceNotifications> notifications; // null: the udev monitor
    Clock* pacing = nullptr;
    std::unique_ptr<BleGatt> bleGatt;
    std::unique_ptr<SimulatedWired> wired; // null: the driver library beside the program
    DriverEntryTable wiredEntries;         // the simulated cable's entry points, when wired is set

    const DriverEntryTable* driverEntries() const { return wired ? &wiredEntries : nullptr; }
};
ProgramSeams wireProgramSeams(const RealBleGattMaker& makeSystemBleGatt);

} // namespace velkaro
