// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device notifications of the simulation: the plug and unplug of simulated receivers, delivered as
// arrival and removal records on the thread that plugs or unplugs.

#include "platform/device_notifications.h"
#include "sim/simulated_hid.h"

#include <mutex>

namespace velkaro {

class SimDeviceNotifications final : public DeviceNotifications {
  public:
    explicit SimDeviceNotifications(SimulatedHid& hid) : hid_(hid) {}
    ~SimDeviceNotifications() override { stop(); }
    bool start(Listener listener) override;
    void stop() override;

  private:
    SimulatedHid& hid_;
    std::mutex mutex_;
    int token_ = -1;
};

} // namespace velkaro
