// SPDX-License-Identifier: GPL-3.0-or-later
#include "libs/hiddriver/hid_driver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velkaro::hiddriver {

// Runs the wired link with two background threads: one watches for the report interface coming and
// going, the other reads input reports, and both post to the program's target. An interface is
// chosen by the first collection whose usage page fits the role. Opening, closing and thread
// changes are serialised by controlMutex_, while transfers take only featureMutex_ or writeMutex_;
// where both kinds are needed, controlMutex_ is taken first. The reader runs only while a target
// and a report device both exist, so whichever is opened second starts it.
std::optional<std::string> chooseInterface(const std::vector<HidInterface>& interfaces, WiredRole role) {
    const uint16_t page = wiredInterface(role).usagePage;
    for (const HidInterface& i : interfaces)
        for (const UsagePair& c : i.collections)
            if (c.usagePage == page) return i.devnode;
    return std::nullopt;
}

HidDriver::HidDriver(Backend& backend) : backend_(backend) {}

// The threads must be joined here, because destroying a std::thread that is still joinable ends
// the process.
HidDriver::~HidDriver() {
    closeFeatureDevice();
    closeDevMonitor();
    closeReportDevice();
}

int32_t HidDriver::setVidPid(int32_t vendorId, int32_t productId) {
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    vendorId_ = uint16_t(vendorId);
    productId_ = uint16_t(productId);
    return 1;
}

bool HidDriver::reportInterfacePresent() {
    return chooseInterface(backend_.interfaces(vendorId_, productId_), WiredRole::Report).has_value();
}

// Runs on the reader or monitor thread without a lock. That works because the target and message
// numbers change only while both threads are stopped. The target must not close the monitor from
// inside this call, as the thread would then wait for itself.
void HidDriver::post(uint32_t message, uintptr_t wParam) const {
    target_.post(target_.context, message, wParam, 0);
}

int32_t HidDriver::openDevMonitor(const VelkaroPostTarget* target, int32_t dataMessage,
                                  int32_t stateMessage) {
    std::lock_guard lock(controlMutex_);
    // Both threads use target_, so they end before it is cleared. A failure further down thus
    // leaves no monitor, and an open report device without a reader.
    stopReaderLocked();
    stopMonitorLocked();
    target_ = {nullptr, nullptr};
    if (target == nullptr || target->post == nullptr) return 0;

    std::unique_ptr<Monitor> monitor = backend_.openMonitor();
    if (!monitor) return 0;
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return 0;
    // The monitor listens before the first look, so an arrival between the two is not lost.
    const bool present = reportInterfacePresent();

    // Everything the threads read is set before they start.
    target_ = *target;
    dataMessage_ = uint32_t(dataMessage);
    stateMessage_ = uint32_t(stateMessage);
    monitor_ = std::move(monitor);
    monitorStopFd_ = stopFd;
    try {
        // The loop gets the state found above as its starting point, so a mouse that is already
        // plugged in causes no post.
        monitorThread_ = std::thread(&HidDriver::monitorLoop, this, monitor_.get(), stopFd, present);
    } catch (const std::system_error&) {
        // No thread was started, so this only closes the eventfd and drops the monitor.
        stopMonitorLocked();
        target_ = {nullptr, nullptr};
        return 0;
    }
    // A report device opened earlier had no target to post to; its reader can start now.
    if (reportRead_) startReaderLocked();
    return 1;
}

void HidDriver::stopMonitorLocked() {
    if (monitorThread_.joinable()) {
        const uint64_t one = 1;
        // A fresh eventfd always takes one write.
        [[maybe_unused]] const ssize_t written = write(monitorStopFd_, &one, sizeof one);
        // The loop polls the eventfd and uses the raw monitor pointer, so both must outlive it.
        monitorThread_.join();
    }
    if (monitorStopFd_ >= 0) close(monitorStopFd_);
    // Marks the descriptor as closed; a second stop would otherwise close a number the system may
    // have given out again.
    monitorStopFd_ = -1;
    monitor_.reset();
}

int32_t HidDriver::closeDevMonitor() {
    std::lock_guard lock(controlMutex_);
    stopReaderLocked();
    stopMonitorLocked();
    target_ = {nullptr, nullptr};
    return 1;
}

void HidDriver::monitorLoop(Monitor* monitor, int stopFd, bool present) {
    for (;;) {
        pollfd fds[2] = {{monitor->fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the monitor, so a stop request wins over a device event that arrives with
        // it.
        if (fds[1].revents != 0) return;
        // An error state would make every poll return at once, so the loop ends instead of
        // spinning.
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        if (!monitor->drain()) continue;
        const bool now = reportInterfacePresent();
        // One plug or unplug can wake the loop several times, as a device may have several nodes.
        // Only a change posts: states 1, 1, 0, 0 after a start at 1 give a single post of 0.
        if (now != present) {
            present = now;
            post(stateMessage_, now ? 1 : 0);
        }
    }
}

int32_t HidDriver::openFeatureDevice() {
    std::lock_guard lock(controlMutex_);
    std::unique_ptr<Device> device;
    if (auto node = chooseInterface(backend_.interfaces(vendorId_, productId_), WiredRole::Feature))
        device = backend_.open(*node);
    const bool opened = device != nullptr;
    // Taken only after the slow lookup and open, so feature transfers wait just for the swap. If
    // the open failed, the swap stores null and the old handle is closed all the same.
    std::lock_guard featureLock(featureMutex_);
    // A second open replaces the first: after a quick re-plug the old handle is stale.
    featureDevice_ = std::move(device);
    return opened ? 1 : 0;
}

int32_t HidDriver::closeFeatureDevice() {
    std::lock_guard lock(controlMutex_);
    std::lock_guard featureLock(featureMutex_);
    featureDevice_.reset();
    return 1;
}

int32_t HidDriver::openReportDevice() {
    std::lock_guard lock(controlMutex_);
    // The old handles go first, so a failed open leaves no report device at all.
    closeReportLocked();
    const auto node = chooseInterface(backend_.interfaces(vendorId_, productId_), WiredRole::Report);
    if (!node) return 0;
    std::unique_ptr<Device> reading = backend_.open(*node);
    // The node is opened twice because the reader can sit in a read for up to kReaderTimeoutMs;
    // with its own handle it never holds up a write, and each handle stays with one thread at a
    // time.
    std::unique_ptr<Device> writing = reading ? backend_.open(*node) : nullptr;
    if (!reading || !writing) return 0;
    reportRead_ = std::move(reading);
    {
        std::lock_guard writeLock(writeMutex_);
        reportWrite_ = std::move(writing);
    }
    if (monitorThread_.joinable()) startReaderLocked();
    return 1;
}

int32_t HidDriver::closeReportDevice() {
    std::lock_guard lock(controlMutex_);
    closeReportLocked();
    return 1;
}

void HidDriver::closeReportLocked() {
    // The reader holds a raw pointer to reportRead_, so it has to end before the handle is
    // released.
    stopReaderLocked();
    reportRead_.reset();
    std::lock_guard writeLock(writeMutex_);
    reportWrite_.reset();
}

void HidDriver::startReaderLocked() {
    if (readerThread_.joinable() || !reportRead_ || target_.post == nullptr) return;
    // Reset before the thread starts, or a restarted reader would see the previous stop and quit
    // at once.
    readerStop_ = false;
    try {
        readerThread_ = std::thread(&HidDriver::readerLoop, this, reportRead_.get());
    } catch (const std::system_error&) {
        // Without a reader the link still takes commands; reports are not delivered.
    }
}

void HidDriver::stopReaderLocked() {
    // A reader that ended by itself on a read error is still joinable, so it is joined here too;
    // until then startReaderLocked starts no new one.
    if (!readerThread_.joinable()) return;
    readerStop_ = true;
    // May take up to one read timeout, since the flag is looked at only between reads.
    readerThread_.join();
}

void HidDriver::readerLoop(Device* device) {
    uint8_t report[kWiredReportSize];
    while (!readerStop_) {
        const int n = device->read(report, sizeof report, kReaderTimeoutMs);
        if (n < 0) return; // the device is gone; the monitor reports the removal
        if (n == 0) continue;
        void* buffer = std::malloc(kWiredReportSize);
        // Out of memory costs this one report; the loop goes on with the next.
        if (buffer == nullptr) continue;
        // The buffer has a fixed size whatever arrived: after a 20-byte report, the bytes from
        // index 20 on are zero.
        std::memset(buffer, 0, kWiredReportSize);
        std::memcpy(buffer, report, std::min(size_t(n), kWiredReportSize));
        // From here the buffer is the program's (post_target.h).
        post(dataMessage_, reinterpret_cast<uintptr_t>(buffer));
    }
}

int32_t HidDriver::writeUsb(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return -1;
    std::lock_guard writeLock(writeMutex_);
    if (!reportWrite_) return -1;
    return reportWrite_->write(data, size_t(length));
}

int32_t HidDriver::readUsb(uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return -1;
    // Shares the write handle and its mutex, leaving the reader's handle alone. The timeout of 0
    // keeps writers from waiting on a silent device.
    std::lock_guard writeLock(writeMutex_);
    if (!reportWrite_) return -1;
    return reportWrite_->read(data, size_t(length), 0);
}

int32_t HidDriver::setFeature(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return -1;
    std::lock_guard featureLock(featureMutex_);
    if (!featureDevice_) return -1;
    return featureDevice_->sendFeatureReport(data, size_t(length));
}

int32_t HidDriver::getFeature(uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return -1;
    // Held for the whole transfer, so a close or a re-open cannot release the handle in the middle
    // of it.
    std::lock_guard featureLock(featureMutex_);
    if (!featureDevice_) return -1;
    return featureDevice_->getFeatureReport(data, size_t(length));
}

} // namespace velkaro::hiddriver
