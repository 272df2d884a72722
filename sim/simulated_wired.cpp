// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_wired.h"
#include "sim/mouse_wire_format.h"

#include "sim/sim_log.h"

#include "libs/hiddriver/wired_interfaces.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velkaro {

namespace {

using hiddriver::kWiredFeatureReportId;
using hiddriver::kWiredFrameReportId;
using hiddriver::kWiredReportSize;
using hiddriver::kWiredStatusReportId;

// In this report the byte after the sub type is the charge state and the next one the level in
// percent. A full battery is thus 0x40, 2, 100, the same bytes that sendStatus(0x40, 0x6402)
// sends.
constexpr uint8_t kSubBattery = 0x40;
constexpr uint8_t kStateFull = 2;
constexpr uint8_t kStateCharging = 3;

// Guards active(). Where both locks are needed this one is taken first and a simulation's mutex_
// second, as with() and setSimulatedCable() do; taking them the other way round could deadlock. A
// function-local static is built on first use, so other static objects may call in early.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Gives a reference to the pointer, so the constructor and destructor can assign through it. Read
// or write it with registryMutex() held.
SimulatedWired*& active() {
    static SimulatedWired* instance = nullptr;
    return instance;
}

} // namespace

// The C entry points: each reaches the live simulation under the registry lock, so a simulation
// being destroyed is never entered.
struct SimulatedWired::Entries {
    // The registry lock is held until the call returns, so entry points run one at a time, and a
    // monitor close that joins the report thread makes the others wait.
    template <class R, class Call> static R with(R failed, Call call) {
        std::lock_guard lock(registryMutex());
        return active() ? call(*active()) : failed;
    }
    static int32_t setVidPid(int32_t v, int32_t p) {
        return with<int32_t>(0, [&](SimulatedWired& s) { return s.setVidPid(v, p); });
    }
    static int32_t openDevMonitor(const VelkaroPostTarget* t, int32_t data, int32_t state) {
        return with<int32_t>(0, [&](SimulatedWired& s) { return s.openDevMonitor(t, data, state); });
    }
    static int32_t openFeatureDevice() {
        return with<int32_t>(0, [](SimulatedWired& s) { return s.openFeatureDevice(); });
    }
    static int32_t openReportDevice() {
        return with<int32_t>(0, [](SimulatedWired& s) { return s.openReportDevice(); });
    }
    // Calls that answer with a byte count fail with -1, because 0 is a valid answer of readUsb.
    // The open and close calls fail with 0.
    static int32_t writeUsb(const uint8_t* d, int32_t n) {
        return with<int32_t>(-1, [&](SimulatedWired& s) { return s.writeUsb(d, n); });
    }
    static int32_t closeFeatureDevice() {
        return with<int32_t>(0, [](SimulatedWired& s) { return s.closeFeatureDevice(); });
    }
    static int32_t closeReportDevice() {
        return with<int32_t>(0, [](SimulatedWired& s) { return s.closeReportDevice(); });
    }
    static int32_t closeDevMonitor() {
        return with<int32_t>(0, [](SimulatedWired& s) { return s.closeDevMonitor(); });
    }
    static int32_t setFeature(const uint8_t* d, int32_t n) {
        return with<int32_t>(-1, [&](SimulatedWired& s) { return s.setFeature(d, n); });
    }
    static int32_t getFeature(uint8_t* d, int32_t n) {
        return with<int32_t>(-1, [&](SimulatedWired& s) { return s.getFeature(d, n); });
    }
    static int32_t readUsb(uint8_t* d, int32_t n) {
        return with<int32_t>(-1, [&](SimulatedWired& s) { return s.readUsb(d, n); });
    }
};

// The table holds plain static functions and no instance, so it can be fetched before a simulation
// exists and stays usable when another one takes over.
DriverEntryTable SimulatedWired::entries() {
    DriverEntryTable t;
    t.Set_VIDPID = &Entries::setVidPid;
    t.Open_DevMonitor = &Entries::openDevMonitor;
    t.Open_FeatureDevice = &Entries::openFeatureDevice;
    t.Open_ReportDevice = &Entries::openReportDevice;
    t.WriteUSB = &Entries::writeUsb;
    t.Close_FeatureDevice = &Entries::closeFeatureDevice;
    t.Close_ReportDevice = &Entries::closeReportDevice;
    t.Close_DevMonitor = &Entries::closeDevMonitor;
    t.SetFeature = &Entries::setFeature;
    t.GetFeature = &Entries::getFeature;
    t.ReadUSB = &Entries::readUsb;
    return t;
}

// With a hid the mouse belongs to it, so the hid must outlive this object. plugged_ is read from
// options_, which works because options_ is declared before it in the class.
SimulatedWired::SimulatedWired(SimulatedHid* hid, SimWiredOptions options)
    : hid_(hid), mouse_(hid ? &hid->mouse() : &ownMouse_), options_(std::move(options)),
      plugged_(options_.pluggedAtStart) {
    // Starting on the cable means charging from the start; the level is read and handed back
    // unchanged.
    if (plugged_) {
        const SimMouseSettings s = mouse_->settings();
        mouse_->setBattery(s.batteryLevel, true);
    }
    // Registration comes last, so no entry point can reach an object whose setup is still under
    // way.
    std::lock_guard lock(registryMutex());
    active() = this;
}

SimulatedWired::~SimulatedWired() {
    {
        std::lock_guard lock(registryMutex());
        // An instance that a later one has replaced must leave the pointer alone, or it would cut
        // off its successor. Once this block is left no entry point is inside this object, since
        // with() keeps the registry lock for the whole call.
        if (active() == this) active() = nullptr;
    }
    std::unique_lock lock(mutex_);
    // The thread uses the members, so it has to be joined before they go; destroying a std::thread
    // that is still joinable ends the program.
    stopThreadLocked(lock);
    monitorOpen_ = false;
}

// Needs mutex_ held. The ids are compared at the moment a device is opened, so a later setVidPid
// leaves open devices open.
bool SimulatedWired::mouseMatchesLocked() const {
    return vendorId_ == hiddriver::kWiredVendorId && productId_ == hiddriver::kWiredProductId;
}

// Takes any pair and answers 1; a wrong pair shows up when a device is opened.
int32_t SimulatedWired::setVidPid(int32_t vendorId, int32_t productId) {
    std::lock_guard lock(mutex_);
    vendorId_ = vendorId;
    productId_ = productId;
    return 1;
}

// Opening again replaces the earlier monitor. The old thread is joined first, because assigning to
// a joinable std::thread ends the program. With no target or no post function the monitor stays
// closed and the answer is 0.
int32_t SimulatedWired::openDevMonitor(const VelkaroPostTarget* target, int32_t dataMessage,
                                       int32_t stateMessage) {
    std::unique_lock lock(mutex_);
    stopThreadLocked(lock);
    monitorOpen_ = false;
    if (target == nullptr || target->post == nullptr) return 0;
    // The record is copied, so the caller's own may go; its context pointer must stay valid until
    // the monitor is closed.
    target_ = *target;
    dataMessage_ = uint32_t(dataMessage);
    stateMessage_ = uint32_t(stateMessage);
    monitorOpen_ = true;
    if (options_.reportPeriodMs > 0) {
        // stopThreadLocked leaves this flag set, and a new thread that found it set would return
        // at once.
        stopping_ = false;
        thread_ = std::thread(&SimulatedWired::run, this);
    }
    return 1;
}

// Answers 1 even when no monitor was open. The join lets go of mutex_ for a while, so the flag and
// the target are cleared after it, with the lock held again.
int32_t SimulatedWired::closeDevMonitor() {
    std::unique_lock lock(mutex_);
    stopThreadLocked(lock);
    monitorOpen_ = false;
    target_ = {nullptr, nullptr};
    return 1;
}

// Call it with the lock held; it returns with the lock held, but other threads may have changed
// the state in between.
void SimulatedWired::stopThreadLocked(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake_.notify_all();
    // Moving the handle out while still locked leaves thread_ empty, so a second caller returns at
    // the check above and the thread is not joined twice.
    std::thread thread = std::move(thread_);
    // run() needs mutex_ to leave its wait, so joining with the lock held would deadlock.
    lock.unlock();
    thread.join();
    lock.lock();
}

// A failed open also clears the flag of an earlier successful one.
int32_t SimulatedWired::openFeatureDevice() {
    std::lock_guard lock(mutex_);
    featureOpen_ = plugged_ && mouseMatchesLocked();
    return featureOpen_ ? 1 : 0;
}

int32_t SimulatedWired::openReportDevice() {
    std::lock_guard lock(mutex_);
    reportOpen_ = plugged_ && mouseMatchesLocked();
    // run() sleeps without a time limit until the report device is open, so it has to be told. The
    // first battery report follows one full period later.
    if (reportOpen_) wake_.notify_all();
    return reportOpen_ ? 1 : 0;
}

int32_t SimulatedWired::closeFeatureDevice() {
    std::lock_guard lock(mutex_);
    featureOpen_ = false;
    return 1;
}

int32_t SimulatedWired::closeReportDevice() {
    std::lock_guard lock(mutex_);
    reportOpen_ = false;
    return 1;
}

int32_t SimulatedWired::writeUsb(const uint8_t* data, int32_t length) {
    std::lock_guard lock(mutex_);
    if (!reportOpen_ || !plugged_ || data == nullptr || length <= 0) {
        ++refused_;
        return -1;
    }
    // Logging and recording come before the mouse judges the frame. A write of the wrong size or
    // id is still listed in receivedFrames() and answered with its length; it just does not reach
    // the mouse.
    logLocked(data, size_t(length));
    frames_.emplace_back(data, data + length);
    // The report device's output report: its id and 63 bytes, nothing else.
    if (size_t(length) == kWiredReportSize && data[0] == kWiredFrameReportId &&
        mouse_->receiveFramedReport(data, size_t(length)))
        saveStateLocked();
    return length;
}

int32_t SimulatedWired::setFeature(const uint8_t* data, int32_t length) {
    std::lock_guard lock(mutex_);
    if (!featureOpen_ || !plugged_ || data == nullptr || length <= 0) return -1;
    // A shorter report is accepted and returned as its own length, a longer one is refused.
    // Refusals here do not count in refusedWrites().
    if (data[0] != kWiredFeatureReportId || size_t(length) > kWiredReportSize) return -1;
    logLocked(data, size_t(length));
    features_.emplace_back(data, data + length);
    return length;
}

// The caller puts the report id in data[0], where it stays; the bytes after it come back as zeros.
// A length of 8 clears seven bytes and returns 8, and a buffer longer than a report is left
// untouched past the report size.
int32_t SimulatedWired::getFeature(uint8_t* data, int32_t length) {
    std::lock_guard lock(mutex_);
    if (!featureOpen_ || !plugged_ || data == nullptr || length <= 0) return -1;
    if (data[0] != kWiredFeatureReportId) return -1;
    const size_t n = std::min(size_t(length), kWiredReportSize);
    // n is at least 1 here because length was checked to be positive, so n - 1 cannot wrap around.
    std::memset(data + 1, 0, n - 1);
    return int32_t(n);
}

int32_t SimulatedWired::readUsb(uint8_t*, int32_t) {
    std::lock_guard lock(mutex_);
    // Input reports are posted, so none ever waits for a read.
    return reportOpen_ && plugged_ ? 0 : -1;
}

void SimulatedWired::plugCable() {
    std::lock_guard lock(mutex_);
    setCableLocked(true);
}

void SimulatedWired::unplugCable() {
    std::lock_guard lock(mutex_);
    setCableLocked(false);
}

void SimulatedWired::setCableLocked(bool plugged) {
    // Setting the state it already has does nothing, so the program gets one state message per
    // real change.
    if (plugged_ == plugged) return;
    plugged_ = plugged;
    wake_.notify_all();
    if (!plugged) {
        // Pulling the cable takes the devices with it; handles kept open are dead.
        reportOpen_ = false;
        featureOpen_ = false;
    }
    // The level is passed back as it was, so that just the charging flag changes.
    const int level = mouse_->settings().batteryLevel;
    if (hid_) {
        // The receivers tell of the charging at once, as the mouse does.
        hid_->setBattery(level, plugged);
    } else {
        mouse_->setBattery(level, plugged);
    }
    // Posted last, when the device flags and the charging state are already up to date. It needs
    // the monitor alone, not an open report device.
    if (monitorOpen_) target_.post(target_.context, stateMessage_, plugged ? 1 : 0, 0);
}

bool SimulatedWired::cablePlugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

// Needs mutex_ held. A false return means that nothing was posted and no buffer was handed over.
bool SimulatedWired::postReportLocked(const std::vector<uint8_t>& report) {
    if (!monitorOpen_ || !reportOpen_ || !plugged_) return false;
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, kWiredReportSize));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, report.data(), std::min(report.size(), kWiredReportSize));
    // The buffer is the program's from here on.
    target_.post(target_.context, dataMessage_, reinterpret_cast<uintptr_t>(buffer), 0);
    return true;
}

bool SimulatedWired::sendInputReport(const std::vector<uint8_t>& report) {
    std::lock_guard lock(mutex_);
    return postReportLocked(report);
}

bool SimulatedWired::sendStatus(uint8_t subType, uint16_t value) {
    return sendInputReport(
        {kWiredStatusReportId, simwire::kStatusMarker, subType, uint8_t(value & 0xFF), uint8_t(value >> 8)});
}

void SimulatedWired::run() {
    using Steady = std::chrono::steady_clock;
    // The lock is released just during the two waits, so the level change and the post happen as
    // one step for other threads.
    std::unique_lock lock(mutex_);
    const auto period = std::chrono::milliseconds(options_.reportPeriodMs);
    auto reporting = [&] { return plugged_ && reportOpen_; };
    for (;;) {
        // Off the cable or with the report device closed nothing falls due: no timed wake-ups.
        wake_.wait(lock, [&] { return stopping_ || reporting(); });
        if (stopping_) return;
        // The predicate looks at stopping_ alone, so a wake-up for the cable or a device does not
        // shorten the period. True means stop, false means the period has run out.
        if (wake_.wait_until(lock, Steady::now() + period, [&] { return stopping_; })) return;
        // The cable may have gone or the device been closed during the period; then no report is
        // sent and the loop returns to the untimed wait.
        if (!reporting()) continue;
        // On the cable the battery fills a percent a report until it is full.
        const int level = std::min(100, mouse_->settings().batteryLevel + 1);
        mouse_->setBattery(level, true);
        // From 57 the level goes to 58 and is sent as charging; from 99 it goes to 100 and is sent
        // as full. After that 100 is repeated.
        const uint8_t state = level >= 100 ? kStateFull : kStateCharging;
        postReportLocked({kWiredStatusReportId, simwire::kStatusMarker, kSubBattery, state, uint8_t(level)});
    }
}

void SimulatedWired::logLocked(const uint8_t* data, size_t length) {
    if (options_.logPath.empty()) return;
    std::string line = simLogLine(data, length);
    line.push_back('\n');
    // Appended in one write, so the lines of the receivers' log and these never mix.
    std::ofstream log(options_.logPath, std::ios::app);
    log << line;
}

// Writes the settings to a second file and renames it over the state file, so a reader finds
// either the old settings or the new ones, not half of them.
void SimulatedWired::saveStateLocked() {
    if (options_.statePath.empty()) return;
    // A temporary name of its own: the receivers' simulation writes the same state file.
    const std::string temp = options_.statePath + ".wired.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return;
        out << mouse_->settingsJson();
        // A failed write has to be noticed before the rename, or a cut-off file would replace good
        // settings. The block's end closes the stream first.
        if (!out.flush()) return;
    }
    // With an error code the filesystem calls report failure without throwing; a failed rename
    // drops the temporary file and keeps the old state.
    std::error_code ec;
    std::filesystem::rename(temp, options_.statePath, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

// Returns a copy made under the lock, since another thread may append a frame while the caller
// reads.
std::vector<std::vector<uint8_t>> SimulatedWired::receivedFrames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::vector<uint8_t>> SimulatedWired::receivedFeatures() const {
    std::lock_guard lock(mutex_);
    return features_;
}

int SimulatedWired::refusedWrites() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

bool SimulatedWired::monitorOpen() const {
    std::lock_guard lock(mutex_);
    return monitorOpen_;
}

bool SimulatedWired::reportDeviceOpen() const {
    std::lock_guard lock(mutex_);
    return reportOpen_;
}

bool SimulatedWired::featureDeviceOpen() const {
    std::lock_guard lock(mutex_);
    return featureOpen_;
}

// The registry lock is held across the call, so the simulation cannot be destroyed halfway. True
// means a simulation was there, even if the cable was already in that position.
bool setSimulatedCable(bool plugged) {
    std::lock_guard lock(registryMutex());
    if (!active()) return false;
    if (plugged)
        active()->plugCable();
    else
        active()->unplugCable();
    return true;
}

} // namespace velkaro
