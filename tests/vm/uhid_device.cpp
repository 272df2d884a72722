// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhid_device.h"

#include <linux/uhid.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velkaro::vm {

namespace {

// Gives an empty string when the file cannot be opened, so a node that vanishes during the scan
// simply has no lines to match.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The hidraw node whose HID parent carries this phys; the phys of every fixture interface is unique.
bool findHidraw(const std::string& phys, std::string* devnode, std::string* hidName) {
    DIR* dir = opendir("/sys/class/hidraw");
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string node = entry->d_name;
        if (node.rfind("hidraw", 0) != 0) continue;
        std::string base = "/sys/class/hidraw/" + node + "/device";
        std::istringstream uevent(readFile(base + "/uevent"));
        for (std::string line; std::getline(uevent, line);) {
            // The whole line is compared, so a phys ending in "/input1" does not match a node
            // whose phys ends in "/input10".
            if (line == "HID_PHYS=" + phys) {
                char target[256] = {};
                // readlink adds no terminator, so the text is built from the returned length. The
                // last part of a target such as "../../../0003:1D57:FA60.0001" is the HID device's
                // name; a failed readlink leaves the name empty.
                ssize_t n = readlink(base.c_str(), target, sizeof target - 1);
                std::string link = n > 0 ? std::string(target, size_t(n)) : std::string();
                *hidName = link.substr(link.find_last_of('/') + 1);
                *devnode = "/dev/" + node;
                // The sysfs entry can exist before the /dev node does. In that case the result
                // stays false, although both outputs are already set, and create scans again.
                found = access(devnode->c_str(), F_OK) == 0;
                break;
            }
        }
        if (found) break;
    }
    closedir(dir);
    return found;
}

// Copies at most capacity - 1 bytes and writes no terminator: the target must be zeroed
// beforehand, as the event in create is. A 64-byte field takes up to 63 bytes of text.
void copyText(uint8_t* to, size_t capacity, const std::string& text) {
    std::memcpy(to, text.data(), std::min(capacity - 1, text.size()));
}

} // namespace

UhidDevice::UhidDevice(UhidDescription description) : description_(std::move(description)) {}

std::unique_ptr<UhidDevice> UhidDevice::create(const UhidDescription& description, std::string* error) {
    // From here the pointer owns the half-made device, so each early return runs the destructor,
    // which releases just what was set up: a descriptor still at -1 or a thread not yet started is
    // skipped.
    std::unique_ptr<UhidDevice> device(new UhidDevice(description));
    device->fd_ = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (device->fd_ < 0) {
        *error = std::string("open /dev/uhid: ") + std::strerror(errno);
        return nullptr;
    }
    device->wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // rd_data holds HID_MAX_DESCRIPTOR_SIZE bytes, so this check has to come before the memcpy
    // into it.
    if (description.descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) {
        *error = "report descriptor too long";
        return nullptr;
    }

    uhid_event ev{};
    ev.type = UHID_CREATE2;
    copyText(ev.u.create2.name, sizeof ev.u.create2.name, description.name);
    // findHidraw later looks for the full phys, so it must fit this field uncut or the node is
    // never matched.
    copyText(ev.u.create2.phys, sizeof ev.u.create2.phys, description.phys);
    copyText(ev.u.create2.uniq, sizeof ev.u.create2.uniq, description.uniq);
    ev.u.create2.rd_size = uint16_t(description.descriptor.size());
    ev.u.create2.bus = description.bus;
    ev.u.create2.vendor = description.vendorId;
    ev.u.create2.product = description.productId;
    std::memcpy(ev.u.create2.rd_data, description.descriptor.data(), description.descriptor.size());
    if (!device->writeEvent(&ev, sizeof ev)) {
        *error = std::string("UHID_CREATE2: ") + std::strerror(errno);
        return nullptr;
    }
    // The thread keeps a raw pointer, which stays valid when the unique_ptr moves to the caller
    // because the object itself does not move. The destructor joins the thread before the members
    // go.
    device->thread_ = std::thread([d = device.get()] { d->eventLoop(); });

    // hid-generic binds after UHID_START; the hidraw node follows. Emulated machines are slow.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // devnode_ and hidName_ need no lock: they are written here, before the caller receives
        // the device, and the event loop does not touch them.
        if (device->started_ && findHidraw(description.phys, &device->devnode_, &device->hidName_))
            return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "no hidraw node appeared for " + description.phys;
    return nullptr;
}

UhidDevice::~UhidDevice() {
    if (fd_ >= 0) {
        // Destroying first releases any kernel request still waiting for an answer.
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        writeEvent(&ev, sizeof ev);
    }
    if (thread_.joinable()) {
        // The loop polls the eventfd without reading it, so once written it stays readable. A wake
        // sent while the thread is busy with an event is seen at its next poll.
        uint64_t one = 1;
        if (write(wakeFd_, &one, sizeof one) < 0) {
            // The loop also ends when the uhid file reports hang-up or an error.
        }
        // The handler may still be running until this returns, so whatever it uses must outlive
        // the join. The descriptors are closed afterwards because the loop polls them.
        thread_.join();
    }
    if (fd_ >= 0) close(fd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Tests send input while the event thread writes replies on the same descriptor, hence the lock.
// Each event goes out in a single write, and a short write counts as failure.
bool UhidDevice::writeEvent(const void* event, size_t size) {
    std::lock_guard lock(writeMutex_);
    ssize_t n = write(fd_, event, size);
    return n == ssize_t(size);
}

bool UhidDevice::sendInput(const std::vector<uint8_t>& report) {
    if (report.empty() || report.size() > UHID_DATA_MAX) return false;
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = uint16_t(report.size());
    std::memcpy(ev.u.input2.data, report.data(), report.size());
    return writeEvent(&ev, sizeof ev);
}

// A report whose handler the event loop has already copied still goes to the old one; later
// reports go to the new one.
void UhidDevice::setReportHandler(ReportHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<UhidReport> UhidDevice::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void UhidDevice::clearReports() {
    std::lock_guard lock(mutex_);
    reports_.clear();
}

// The count covers everything since the last clearReports, not just new arrivals: with 2 reports
// recorded, asking for 2 returns at once and asking for 3 waits for one more.
bool UhidDevice::waitForReports(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
}

void UhidDevice::eventLoop() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the uhid file, so shutdown does not wait for queued events to be served.
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;

        uhid_event ev{};
        ssize_t n = read(fd_, &ev, sizeof ev);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }

        std::optional<UhidReport> report;
        switch (ev.type) {
        case UHID_START:
            started_ = true;
            break;
        case UHID_OPEN:
            ++openCount_;
            break;
        case UHID_CLOSE:
            --openCount_;
            break;
        case UHID_OUTPUT: {
            size_t size = std::min<size_t>(ev.u.output.size, UHID_DATA_MAX);
            report = UhidReport{UhidReport::Kind::Output, {ev.u.output.data, ev.u.output.data + size}};
            break;
        }
        case UHID_SET_REPORT: {
            size_t size = std::min<size_t>(ev.u.set_report.size, UHID_DATA_MAX);
            // Any report type other than feature is recorded as Output.
            auto kind = ev.u.set_report.rtype == UHID_FEATURE_REPORT ? UhidReport::Kind::Feature
                                                                     : UhidReport::Kind::Output;
            report = UhidReport{kind, {ev.u.set_report.data, ev.u.set_report.data + size}};
            break;
        }
        case UHID_GET_REPORT: {
            // The program never reads feature reports; refuse rather than invent data.
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            // The id ties the reply to the request the kernel is waiting on; the nonzero err makes
            // that request fail.
            reply.u.get_report_reply.id = ev.u.get_report.id;
            reply.u.get_report_reply.err = EIO;
            writeEvent(&reply, sizeof reply);
            break;
        }
        default:
            break;
        }

        if (report) {
            ReportHandler handler;
            {
                // The handler is copied under the lock but called without it, so it can call
                // reports() or setReportHandler() on this device without deadlock.
                std::lock_guard lock(mutex_);
                handler = handler_;
            }
            // Handled first, recorded after: a test woken by the record sees what the handler did
            // with the report (the simulated mouse took it).
            if (handler) handler(*report);
            {
                std::lock_guard lock(mutex_);
                reports_.push_back(*report);
            }
            changed_.notify_all();
        }
        // Answered last, so once a program's feature write returns, its report is already handled
        // and recorded. The answer is success whatever the handler decided. UHID_OUTPUT expects no
        // reply.
        if (ev.type == UHID_SET_REPORT) {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = ev.u.set_report.id;
            reply.u.set_report_reply.err = 0;
            writeEvent(&reply, sizeof reply);
        }
    }
}

} // namespace velkaro::vm
