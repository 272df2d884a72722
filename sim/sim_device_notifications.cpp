// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_device_notifications.h"

namespace velkaro {

// Keeps at most one change listener registered with the simulated HID, its token guarded by the
// mutex. A second start replaces the first, and stop may be repeated because -1 means none.
bool SimDeviceNotifications::start(Listener listener) {
    std::lock_guard lock(mutex_);
    if (token_ >= 0) hid_.removeChangeListener(token_);
    token_ = hid_.addChangeListener([listener = std::move(listener)](bool arrival, const std::string& name) {
        listener({arrival ? DeviceChange::Kind::Arrival : DeviceChange::Kind::Removal, name});
    });
    return true;
}

void SimDeviceNotifications::stop() {
    std::lock_guard lock(mutex_);
    if (token_ >= 0) hid_.removeChangeListener(token_);
    token_ = -1;
}

} // namespace velkaro
