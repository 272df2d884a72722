// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_hid.h"
#include "sim/mouse_wire_format.h"

#include "sim/sim_log.h"

#include "platform/hid_path.h"
#include "protocol/link_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace velkaro {

namespace {

// Plays USB receivers and a Bluetooth node around one simulated mouse. Plugging builds nodes,
// opening one gives a handle with its own report queue, and a write on the fitting node reaches
// the mouse, while device-side changes are queued on the handles of the status nodes. State sits
// in one Impl under one mutex, shared with the handles so they can outlive the SimulatedHid.
// Periodic battery and acknowledgement reports need no thread: a read makes them once their time
// on the clock has come. Listeners and fault handlers run with the mutex released and may call
// back in.
constexpr uint16_t kVendor = 0x1D57;
constexpr uint16_t kBleVendor = 0x045E;
constexpr uint16_t kBleProduct = 0x0091;
constexpr size_t kQueueLimit = 64; // hidraw keeps this many reports per open file
// Beyond this many faults the oldest is forgotten, so a long run does not grow without bound.
constexpr size_t kKeptFaults = 256;
constexpr uint8_t kStatusId = 0x03;

struct Usage {
    uint16_t page;
    uint16_t usage;
};

enum class Role { Other, Output, Feature };

// One HID interface of a receiver. The role decides which kind of write reaches the mouse through
// it, and status marks the interface whose handles get the status reports. enumerate lists the
// node once for each usage.
struct NodeLayout {
    int interfaceNumber;
    std::vector<Usage> usages;
    Role role;
    bool status;
};

// The interfaces in the order plug creates them. The two 4K kinds differ only in their usages, and
// 0xFF00/0x0001 is the configuration interface of one but the status interface of the other, so
// the usage alone does not tell the role.
std::vector<NodeLayout> layoutOf(FamilyId kind) {
    const NodeLayout mouse{0, {{0x0001, 0x0002}}, Role::Other, false};
    switch (kind) {
    case FamilyId::Wireless2G4:
        // hidraw lists the node once per collection: configuration and status share it.
        return {mouse, {1, {{0x000B, 0x0000}, {0x000A, 0x0000}}, Role::Feature, true}};
    case FamilyId::Wireless4K:
        return {
            mouse, {1, {{0xFF00, 0x0001}}, Role::Output, false}, {2, {{0x000A, 0x0000}}, Role::Other, true}};
    case FamilyId::Wireless4KAlt:
        return {
            mouse, {1, {{0xFF01, 0x0002}}, Role::Output, false}, {2, {{0xFF00, 0x0001}}, Role::Other, true}};
    }
    return {};
}

// Both 4K kinds share a product id, so a caller has to tell them apart by their usages.
uint16_t productOf(FamilyId kind) {
    return kind == FamilyId::Wireless2G4 ? 0xFA60 : 0xFA65;
}

class SimDevice;

// Call it without the impl mutex, as deliver and receiveBleCommand do: the handler may call back
// into the simulation. With no handler set, faults go to stderr.
void reportFaults(const std::vector<SimFault>& faults, const std::function<void(const SimFault&)>& handler) {
    for (const SimFault& f : faults) {
        if (handler)
            handler(f);
        else
            std::cerr << "simulated mouse: " << f.describe() << std::endl;
    }
}

} // namespace

// Shared by the SimulatedHid and its open handles. Members whose names end in Locked expect the
// caller to hold the mutex, which is not recursive, so they must not call anything that locks it
// again.
struct SimulatedHid::Impl {
    struct Node {
        std::string name;
        std::string devnode;
        NodeLayout layout;
        // Cleared on unplug. Handles keep the node alive after its receiver is erased and learn
        // from this flag that they must fail.
        bool present = true;
        // Weak, so that a node does not keep closed handles alive. Handles own the node, and
        // strong pointers both ways would never be freed.
        std::vector<std::weak_ptr<SimDevice>> devices;
    };
    struct Receiver {
        int id;
        FamilyId kind;
        std::vector<std::shared_ptr<Node>> nodes;
        // On a Wireless2G4 receiver this and statusNode are the same node.
        std::shared_ptr<Node> configNode;
        std::shared_ptr<Node> statusNode;
        Milliseconds nextBattery{0};
        std::vector<Milliseconds> acknowledgementsDue; // in the order the commands completed
    };

    Impl(Clock& c, SimOptions o) : clock(&c), options(std::move(o)) {}

    mutable std::mutex mutex;
    Clock* clock;
    int clockListener = 0;
    SimOptions options;
    SimulatedMouse mouse;
    bool closed = false;
    bool openDenied = false;     // every open refused, as a node without the udev rule
    bool lastOpenDenied = false; // of the last failed open
    std::string lastOpenError;
    bool periodic = true;
    std::vector<Receiver> receivers;
    std::optional<std::string> bleNode;
    int nextReceiverId = 1;
    int nextHidraw = 0;
    std::vector<SimReceivedReport> received;
    // Counted by interface name, so the counts stay readable after the receiver is unplugged.
    std::map<std::string, int> reads;
    std::map<int, ChangeListener> listeners;
    int nextListener = 1;
    // Atomic because handles count themselves in and out without taking the mutex.
    std::atomic<int> openHandles{0};
    std::ofstream log;
    std::deque<SimFault> faults;

    Receiver* findReceiver(int id) {
        for (auto& r : receivers)
            if (r.id == id) return &r;
        return nullptr;
    }
    // Null once the receiver is unplugged, even though a handle may still hold the node.
    Receiver* receiverOf(const Node* node) {
        for (auto& r : receivers)
            for (auto& n : r.nodes)
                if (n.get() == node) return &r;
        return nullptr;
    }

    void pushLocked(Node& node, const std::vector<uint8_t>& report);
    // Wakes the reads waiting on the node's handles (every node's), to look again: a report was
    // queued, the node went, or a time a report falls due at changed.
    void wakeLocked(Node& node);
    void wakeAllLocked() {
        for (auto& r : receivers)
            for (auto& n : r.nodes)
                wakeLocked(*n);
    }
    void pushStatusLocked(Receiver& r, const std::vector<uint8_t>& report) {
        if (r.statusNode) pushLocked(*r.statusNode, report);
    }
    void pushToAllLocked(const std::vector<uint8_t>& report) {
        for (auto& r : receivers)
            pushStatusLocked(r, report);
    }
    std::vector<uint8_t> batteryReport() const {
        SimMouseSettings s = mouse.settings();
        uint8_t state = s.charging ? (s.batteryLevel >= 100 ? 2 : 3) : 1;
        return {kStatusId, simwire::kStatusMarker, 0x40, state, uint8_t(s.batteryLevel), 0, 0, 0};
    }
    // The earliest time on the clock at which a read of this node will find a report made for it.
    std::optional<Milliseconds> nextDueLocked(const Node& node) {
        if (!node.layout.status) return std::nullopt;
        Receiver* r = receiverOf(&node);
        if (!r) return std::nullopt;
        std::optional<Milliseconds> due;
        if (periodic) due = r->nextBattery;
        for (Milliseconds a : r->acknowledgementsDue)
            if (!due || a < *due) due = a;
        return due;
    }
    void periodicLocked(Node& node) {
        if (!periodic || !node.layout.status) return;
        Receiver* r = receiverOf(&node);
        if (!r) return;
        Milliseconds now = clock->now();
        if (now < r->nextBattery) return;
        // Counted from now and not from the missed time, so a late read gets one report and no
        // burst: with a period of 1000, a report due at 1000 and read at 3500 is made once, and
        // the next falls due at 4500.
        r->nextBattery = now + Milliseconds(options.batteryPeriodMs);
        pushLocked(node, batteryReport());
    }
    // Acknowledgements whose delay has passed reach the status interface when it is read.
    void acknowledgementsLocked(Node& node) {
        if (!node.layout.status) return;
        Receiver* r = receiverOf(&node);
        if (!r) return;
        const Milliseconds now = clock->now();
        auto& due = r->acknowledgementsDue;
        // Compacts in place: due entries are pushed, the others move forward in their old order.
        // The whole list is checked because the delay can change between commands: with 100, 300,
        // 200 at time 200, two are pushed and 300 stays.
        auto kept = due.begin();
        for (auto it = due.begin(); it != due.end(); ++it) {
            if (*it <= now)
                pushStatusLocked(*r, {kStatusId, simwire::kStatusMarker, 0x50, 0x00, 0x00, 0, 0, 0});
            else
                *kept++ = *it;
        }
        due.erase(kept, due.end());
    }
    void recordFaultsLocked(const std::vector<SimFault>& raised) {
        for (const SimFault& f : raised) {
            faults.push_back(f);
            if (faults.size() > kKeptFaults) faults.pop_front();
        }
    }
    void logLocked(const uint8_t* data, size_t length) {
        if (options.logPath.empty()) return;
        // Opened by the first report and in append mode, so an existing log is continued. The
        // flush after each line lets another process read it while the simulation runs.
        if (!log.is_open()) log.open(options.logPath, std::ios::app);
        if (!log) return;
        log << simLogLine(data, length) << '\n';
        log.flush();
    }
    void saveStateLocked() {
        if (options.statePath.empty()) return;
        // Written beside the target and renamed over it, so a reader finds the old state or the
        // new one, never half a file. The inner block closes the stream before the rename. If a
        // step fails, the previous state file stays as it was.
        std::string temp = options.statePath + ".tmp";
        {
            std::ofstream out(temp, std::ios::trunc);
            if (!out) return;
            out << mouse.settingsJson();
            if (!out.flush()) return;
        }
        std::error_code ec;
        std::filesystem::rename(temp, options.statePath, ec);
        if (ec) std::filesystem::remove(temp, ec);
    }
    // Taken under the mutex and called after its release. A listener removed in between may
    // therefore still hear of that one change.
    std::vector<ChangeListener> listenersCopy() const {
        std::vector<ChangeListener> out;
        for (auto& [token, l] : listeners)
            out.push_back(l);
        return out;
    }
};

namespace {

// One open of a node, with its own queue, so two handles on the same node each get every report
// pushed while both are open. It owns both the Impl and the node, which keeps its methods valid
// after an unplug or the end of the SimulatedHid.
class SimDevice final : public HidDevice {
  public:
    using Impl = SimulatedHid::Impl;
    SimDevice(std::shared_ptr<Impl> impl, std::shared_ptr<Impl::Node> node)
        : impl_(std::move(impl)), node_(std::move(node)) {
        ++impl_->openHandles;
    }
    // Must not lock the impl mutex: pushLocked and wakeLocked hold a handle for a moment while
    // that mutex is locked, and may turn out to be its last owner.
    ~SimDevice() override { --impl_->openHandles; }

    int write(const uint8_t* data, size_t length) override {
        return deliver(SimReceivedReport::Kind::Output, data, length);
    }
    int sendFeatureReport(const uint8_t* data, size_t length) override {
        return deliver(SimReceivedReport::Kind::Feature, data, length);
    }
    std::string error() override {
        std::lock_guard lock(impl_->mutex);
        // Asked first, because the end of the simulation clears present too and would otherwise
        // read as an unplug.
        if (impl_->closed) return "the simulation has ended";
        if (!node_->present) return "the receiver was unplugged";
        return {};
    }
    int setNonblocking(bool nonblocking) override {
        std::lock_guard lock(impl_->mutex);
        // Only recorded: read() never waits, readTimeout() waits as long as it is told.
        nonblocking_ = nonblocking;
        return node_->present && !impl_->closed ? 0 : -1;
    }
    // Returns the bytes copied, 0 when nothing is queued, or -1 once the node is gone. Empty reads
    // are counted as well.
    int read(uint8_t* data, size_t length) override {
        std::lock_guard lock(impl_->mutex);
        if (!node_->present || impl_->closed) return -1;
        ++impl_->reads[node_->name];
        return takeLocked(data, length);
    }
    // Sleeps on the simulation's condition variable, waking when a report is queued, the node goes,
    // the read is interrupted, or the next periodic report or acknowledgement falls due on the
    // clock. On the system clock that is a timed wait; a manual clock wakes it when it moves.
    int readTimeout(uint8_t* data, size_t length, int timeoutMs) override {
        using std::chrono::steady_clock;
        std::unique_lock lock(impl_->mutex);
        if (!node_->present || impl_->closed) return -1;
        ++impl_->reads[node_->name];
        // A negative timeout means no deadline.
        const auto deadline =
            timeoutMs >= 0 ? steady_clock::now() + Milliseconds(timeoutMs) : steady_clock::time_point::max();
        for (;;) {
            if (!node_->present || impl_->closed) return -1;
            // One interrupt ends one readTimeout. The flag stays set until then, so an interrupt
            // that comes before the call is not lost. It goes before the queue, and reports left
            // there wait for the next read.
            if (interrupted_) {
                interrupted_ = false;
                return 0;
            }
            // Tried before the deadline is tested, so a timeout of 0 still collects a waiting
            // report.
            if (int got = takeLocked(data, length); got > 0) return got;
            const auto now = steady_clock::now();
            if (now >= deadline) return 0;
            auto until = deadline;
            if (auto due = impl_->nextDueLocked(*node_)) {
                // Turns a time on the simulation's clock into a real wait: due at 1500 with the
                // clock at 1200 sleeps 300 ms at most. The floor of 1 ms keeps a time already
                // reached from making the loop spin.
                const Milliseconds in = std::max(*due - impl_->clock->now(), Milliseconds(1));
                until = std::min(until, now + in);
            }
            // With no deadline and nothing due there is no time to wait for, only a wake.
            if (until == steady_clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, until);
        }
    }
    void interruptRead() override {
        std::lock_guard lock(impl_->mutex);
        interrupted_ = true;
        wake_.notify_all();
    }
    bool readInterruptible() const override { return true; }

    // Under impl mutex. A handle nobody reads (a configuration handle on a node that also carries
    // the status collection) holds reports forever; they are not waiting for anyone.
    size_t pendingLocked() const { return read_ ? queue_.size() : 0; }

    // Under impl mutex.
    void pushLocked(const std::vector<uint8_t>& report) {
        // A full queue drops its oldest report: after 65 pushes without a read, the second to the
        // 65th remain.
        if (queue_.size() >= kQueueLimit) queue_.pop_front();
        queue_.push_back(report);
        wake_.notify_all();
    }
    // Under impl mutex.
    void wakeLocked() { wake_.notify_all(); }

  private:
    // Under impl mutex: the reports that fell due, then the oldest queued one, if any.
    int takeLocked(uint8_t* data, size_t length) {
        // From here on the handle's queue counts in pendingStatusReports.
        read_ = true;
        // Acknowledgements come first, so when both fall due an acknowledgement is queued ahead of
        // the battery report. Both are pushed to every handle of the node, whichever of them is
        // being read.
        impl_->acknowledgementsLocked(*node_);
        impl_->periodicLocked(*node_);
        if (queue_.empty()) return 0;
        std::vector<uint8_t> report = std::move(queue_.front());
        queue_.pop_front();
        // One call takes one report. If the buffer is shorter, the rest of that report is dropped
        // and not kept for the next read.
        size_t n = std::min(length, report.size());
        std::copy_n(report.begin(), n, data);
        return int(n);
    }

    // Common path of both kinds of write. It returns the full length even when the mouse finds a
    // fault, since the transfer itself succeeded. -1 is left for a node that is gone, an ended
    // simulation, or empty input.
    int deliver(SimReceivedReport::Kind kind, const uint8_t* data, size_t length) {
        SimReceipt receipt;
        std::function<void(const SimFault&)> handler;
        {
            std::lock_guard lock(impl_->mutex);
            if (!node_->present || impl_->closed || !data || length == 0) return -1;
            impl_->logLocked(data, length);
            const bool output = kind == SimReceivedReport::Kind::Output;
            const SimWriteForm form = output ? SimWriteForm::HidWrite : SimWriteForm::FeatureReport;
            // The mouse sees a report only when its kind fits the node's role. Otherwise the fault
            // is made here, naming the interface and what it takes, for example an output report
            // sent to a node for feature reports.
            if (output && node_->layout.role == Role::Output) {
                receipt = impl_->mouse.take(form, data, length);
            } else if (!output && node_->layout.role == Role::Feature) {
                receipt = impl_->mouse.take(form, data, length);
            } else {
                Impl::Receiver* r = impl_->receiverOf(node_.get());
                const std::string receiver = r ? simReceiverKindName(r->kind) : "gone";
                const char* takes = node_->layout.role == Role::Output    ? "output reports"
                                    : node_->layout.role == Role::Feature ? "feature reports"
                                                                          : "no reports";
                receipt.faults.push_back({form,
                                          "interface " + std::to_string(node_->layout.interfaceNumber) +
                                              " of the " + receiver + " receiver takes " + takes,
                                          std::vector<uint8_t>(data, data + length)});
            }
            // Kept whether or not it was taken, with that result beside it.
            impl_->received.push_back(
                {kind, node_->name, std::vector<uint8_t>(data, data + length), receipt.taken()});
            // Only a completed feature report is acknowledged, and only with a delay set:
            // completed at 500 with a delay of 20, it falls due at 520. The status node is woken
            // because a read asleep there worked out its wait before this time existed.
            if (!output && receipt.kind == SimReceipt::Kind::Completed && impl_->options.acknowledgeDelay) {
                if (Impl::Receiver* r = impl_->receiverOf(node_.get())) {
                    r->acknowledgementsDue.push_back(impl_->clock->now() + *impl_->options.acknowledgeDelay);
                    if (r->statusNode) impl_->wakeLocked(*r->statusNode);
                }
            }
            if (receipt.taken()) impl_->saveStateLocked();
            impl_->recordFaultsLocked(receipt.faults);
            // Copied under the mutex, as setFaultHandler may replace it before it is called below.
            handler = impl_->options.onFault;
        }
        reportFaults(receipt.faults, handler);
        return int(length);
    }

    std::shared_ptr<Impl> impl_;
    std::shared_ptr<Impl::Node> node_;
    std::deque<std::vector<uint8_t>> queue_;
    bool read_ = false;
    bool nonblocking_ = false;
    bool interrupted_ = false;
    // Waited on with the impl mutex: one per handle, so a report wakes only the reads it is for.
    std::condition_variable wake_;
};

} // namespace

void SimulatedHid::Impl::pushLocked(Node& node, const std::vector<uint8_t>& report) {
    auto& devices = node.devices;
    // Handles closed since the last push are cleared out here, which keeps the list short.
    devices.erase(std::remove_if(devices.begin(), devices.end(), [](auto& w) { return w.expired(); }),
                  devices.end());
    for (auto& w : devices)
        if (auto d = w.lock()) d->pushLocked(report);
}

void SimulatedHid::Impl::wakeLocked(Node& node) {
    for (auto& w : node.devices)
        if (auto d = w.lock()) d->wakeLocked();
}

// Goes through the known kinds with simReceiverKindName, so the two directions cannot drift apart.
// The match is exact, and an unknown name gives nothing.
std::optional<FamilyId> simReceiverKindFromName(const std::string& name) {
    for (FamilyId kind : kAllFamilies)
        if (name == simReceiverKindName(kind)) return kind;
    return std::nullopt;
}

const char* simReceiverKindName(FamilyId kind) {
    return linkFacts(linkOf(kind)).name;
}

SimulatedHid::SimulatedHid(Clock& clock, SimOptions options)
    : impl_(std::make_shared<Impl>(clock, std::move(options))) {
    // A waiting read looks again when a manual clock moves; a handle may outlive this object.
    std::weak_ptr<Impl> weak = impl_;
    const int listener = clock.addMoveListener([weak] {
        if (auto impl = weak.lock()) {
            std::lock_guard lock(impl->mutex);
            impl->wakeAllLocked();
        }
    });
    // The state file shows the factory settings before the first command arrives.
    std::lock_guard lock(impl_->mutex);
    impl_->clockListener = listener;
    impl_->saveStateLocked();
}

SimulatedHid::~SimulatedHid() {
    // Done before the mutex is locked, because the move listener takes that mutex itself.
    impl_->clock->removeMoveListener(impl_->clockListener);
    std::lock_guard lock(impl_->mutex);
    // Handles kept elsewhere fail from now on instead of reaching a clock that may be gone.
    impl_->closed = true;
    for (auto& r : impl_->receivers)
        for (auto& n : r.nodes)
            n->present = false;
    // Has to come before the receivers are cleared, since it finds the handles through them. Reads
    // that wait with no timeout would otherwise sleep on.
    impl_->wakeAllLocked();
    impl_->receivers.clear();
    impl_->bleNode.reset();
    impl_->listeners.clear();
}

int SimulatedHid::init() {
    return 0;
}

SimulatedMouse& SimulatedHid::mouse() {
    return impl_->mouse;
}

// 0 matches any vendor or product. A Wireless2G4 receiver gives three entries for its two nodes,
// the second name appearing twice with different usages, so callers must not take entries for
// separate nodes.
std::vector<HidDeviceInfo> SimulatedHid::enumerate(uint16_t vendorId, uint16_t productId) {
    std::lock_guard lock(impl_->mutex);
    std::vector<HidDeviceInfo> out;
    for (auto& r : impl_->receivers) {
        uint16_t product = productOf(r.kind);
        if ((vendorId != 0 && vendorId != kVendor) || (productId != 0 && productId != product)) continue;
        for (auto& n : r.nodes)
            for (const Usage& u : n->layout.usages)
                out.push_back({n->name, kVendor, product, u.page, u.usage, n->layout.interfaceNumber});
    }
    if (impl_->bleNode && (vendorId == 0 || vendorId == kBleVendor) &&
        (productId == 0 || productId == kBleProduct))
        out.push_back({*impl_->bleNode, kBleVendor, kBleProduct, 0x0001, 0x0002, -1});
    return out;
}

// Looks through the receivers' nodes only. An unknown path returns null with an empty error, while
// a refused open also sets the error text and the denied flag. Both are reset at the start and so
// describe the latest call.
HidHandle SimulatedHid::openPath(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->lastOpenDenied = false;
    impl_->lastOpenError.clear();
    for (auto& r : impl_->receivers)
        for (auto& n : r.nodes)
            if (n->name == path && n->present) {
                if (impl_->openDenied) {
                    impl_->lastOpenDenied = true;
                    impl_->lastOpenError = "permission denied on " + n->devnode;
                    return nullptr;
                }
                auto device = std::make_shared<SimDevice>(impl_, n);
                n->devices.push_back(device);
                return device;
            }
    return nullptr;
}

std::string SimulatedHid::openError() {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastOpenError;
}

bool SimulatedHid::openDenied() {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastOpenDenied;
}

void SimulatedHid::setOpenDenied(bool denied) {
    std::lock_guard lock(impl_->mutex);
    impl_->openDenied = denied;
}

// Returns the new receiver's id, or -1 once the simulation has ended. Ids and hidraw numbers count
// up and are not reused: a Wireless2G4 plugged first gets hidraw0 and hidraw1, a Wireless4K after
// it hidraw2 to hidraw4.
int SimulatedHid::plug(FamilyId kind) {
    std::vector<std::string> names;
    std::vector<ChangeListener> listeners;
    int id;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed) return -1;
        Impl::Receiver r;
        r.id = id = impl_->nextReceiverId++;
        r.kind = kind;
        for (const NodeLayout& layout : layoutOf(kind)) {
            auto node = std::make_shared<Impl::Node>();
            node->devnode = "/dev/hidraw" + std::to_string(impl_->nextHidraw++);
            HidInterfaceFacts facts;
            facts.vendorId = kVendor;
            facts.productId = productOf(kind);
            facts.interfaceNumber = layout.interfaceNumber;
            facts.device = "usb-0000:00:14.0-" + std::to_string(id);
            facts.devnode = node->devnode;
            node->name = hidInterfaceName(facts);
            node->layout = layout;
            if (layout.role != Role::Other) r.configNode = node;
            if (layout.status) r.statusNode = node;
            names.push_back(node->name);
            r.nodes.push_back(std::move(node));
        }
        // The first battery report is due at once, so the first read of the status node finds it
        // while periodic reports are on.
        r.nextBattery = impl_->clock->now();
        impl_->receivers.push_back(std::move(r));
        listeners = impl_->listenersCopy();
    }
    for (auto& l : listeners)
        for (auto& n : names)
            l(true, n);
    return id;
}

bool SimulatedHid::unplug(int receiverId) {
    std::vector<std::string> names;
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = std::find_if(impl_->receivers.begin(), impl_->receivers.end(),
                               [&](const Impl::Receiver& r) { return r.id == receiverId; });
        if (it == impl_->receivers.end()) return false;
        for (auto& n : it->nodes) {
            // Flag first, then wake: a sleeping read looks again, sees the node gone and returns
            // -1. Both need the node list, so the receiver is erased only afterwards.
            n->present = false;
            names.push_back(n->name);
            impl_->wakeLocked(*n);
        }
        impl_->receivers.erase(it);
        listeners = impl_->listenersCopy();
    }
    for (auto& l : listeners)
        for (auto& n : names)
            l(false, n);
    return true;
}

// Takes the receiver of this kind that was plugged first. The search ends its lock before the
// other unplug takes it again. If the receiver goes in between, that call returns false.
bool SimulatedHid::unplug(FamilyId kind) {
    int id = -1;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& r : impl_->receivers)
            if (r.kind == kind) {
                id = r.id;
                break;
            }
    }
    return id >= 0 && unplug(id);
}

std::vector<int> SimulatedHid::receivers() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<int> ids;
    for (auto& r : impl_->receivers)
        ids.push_back(r.id);
    return ids;
}

// Empty for an unknown or unplugged receiver, as are the two single names below.
std::vector<std::string> SimulatedHid::interfaceNames(int receiverId) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> names;
    if (auto* r = impl_->findReceiver(receiverId))
        for (auto& n : r->nodes)
            names.push_back(n->name);
    return names;
}

std::string SimulatedHid::statusInterfaceName(int receiverId) const {
    std::lock_guard lock(impl_->mutex);
    auto* r = impl_->findReceiver(receiverId);
    return r && r->statusNode ? r->statusNode->name : std::string();
}

std::string SimulatedHid::configInterfaceName(int receiverId) const {
    std::lock_guard lock(impl_->mutex);
    auto* r = impl_->findReceiver(receiverId);
    return r && r->configNode ? r->configNode->name : std::string();
}

std::string SimulatedHid::plugBleMouse(const std::string& address) {
    std::string name;
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed) return {};
        // There is one Bluetooth node at most. A second call returns the existing name, ignores
        // the address and announces nothing.
        if (impl_->bleNode) return *impl_->bleNode;
        HidInterfaceFacts facts;
        facts.vendorId = kBleVendor;
        facts.productId = kBleProduct;
        facts.bus = kBusBluetooth;
        facts.device = address;
        facts.devnode = "/dev/hidraw" + std::to_string(impl_->nextHidraw++);
        name = hidInterfaceName(facts);
        impl_->bleNode = name;
        listeners = impl_->listenersCopy();
    }
    for (auto& l : listeners)
        l(true, name);
    return name;
}

bool SimulatedHid::unplugBleMouse() {
    std::string name;
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->bleNode) return false;
        name = std::move(*impl_->bleNode);
        impl_->bleNode.reset();
        listeners = impl_->listenersCopy();
    }
    for (auto& l : listeners)
        l(false, name);
    return true;
}

std::optional<std::string> SimulatedHid::bleMouseName() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bleNode;
}

// Bluetooth counterpart of deliver, but it returns whether the mouse took the command, and leaves
// no entry in receivedReports. The command is logged before the mouse judges it, so refused ones
// show in the log too.
bool SimulatedHid::receiveBleCommand(const uint8_t* command, size_t length) {
    SimReceipt receipt;
    std::function<void(const SimFault&)> handler;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed || !impl_->bleNode || !command || length == 0) return false;
        impl_->logLocked(command, length);
        receipt = impl_->mouse.take(SimWriteForm::BleWrite, command, length);
        if (receipt.taken()) impl_->saveStateLocked();
        impl_->recordFaultsLocked(receipt.faults);
        handler = impl_->options.onFault;
    }
    reportFaults(receipt.faults, handler);
    return receipt.taken();
}

int SimulatedHid::addChangeListener(ChangeListener listener) {
    std::lock_guard lock(impl_->mutex);
    // Tokens start at 1 and are not reused, so removing an old one twice cannot hit a newer
    // listener.
    int token = impl_->nextListener++;
    impl_->listeners[token] = std::move(listener);
    return token;
}

void SimulatedHid::removeChangeListener(int token) {
    std::lock_guard lock(impl_->mutex);
    impl_->listeners.erase(token);
}

void SimulatedHid::queueStatusReport(int receiverId, std::vector<uint8_t> report) {
    std::lock_guard lock(impl_->mutex);
    if (auto* r = impl_->findReceiver(receiverId)) impl_->pushStatusLocked(*r, report);
}

// The value goes low byte first: 0x0123 is sent as 23 01.
void SimulatedHid::queueStatusToAll(uint8_t subType, uint16_t value) {
    std::lock_guard lock(impl_->mutex);
    impl_->pushToAllLocked(
        {kStatusId, simwire::kStatusMarker, subType, uint8_t(value & 0xFF), uint8_t(value >> 8), 0, 0, 0});
}

void SimulatedHid::pressDpiButton() {
    std::lock_guard lock(impl_->mutex);
    int stage = impl_->mouse.pressDpiButton();
    // Stages count from 0 inside and from 1 in the report, so stage 0 is sent as 1. Every receiver
    // gets it, since they all stand for the same mouse.
    impl_->pushToAllLocked({kStatusId, simwire::kStatusMarker, 0x10, uint8_t(stage + 1), 0, 0, 0, 0});
    impl_->saveStateLocked();
}

void SimulatedHid::setPollingCodeOnDevice(uint8_t code) {
    std::lock_guard lock(impl_->mutex);
    impl_->mouse.setPollingCodeOnDevice(code);
    impl_->pushToAllLocked({kStatusId, simwire::kStatusMarker, 0x20, code, 0, 0, 0, 0});
    impl_->saveStateLocked();
}

void SimulatedHid::setLightingModeOnDevice(int mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->mouse.setLightingModeOnDevice(mode);
    impl_->pushToAllLocked({kStatusId, simwire::kStatusMarker, 0x70, uint8_t(mode), 0, 0, 0, 0});
    impl_->saveStateLocked();
}

void SimulatedHid::setBattery(int level, bool charging) {
    std::lock_guard lock(impl_->mutex);
    impl_->mouse.setBattery(level, charging);
    impl_->pushToAllLocked(impl_->batteryReport());
    impl_->saveStateLocked();
}

void SimulatedHid::setPeriodicReports(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->periodic = enabled;
    // Sleeping reads worked out their wait from the old setting. The due time itself is kept, so
    // switching reports back on after it has passed gives one at the next read.
    impl_->wakeAllLocked();
}

// Applies to commands completed from now on. Acknowledgements already scheduled keep their time,
// and an empty delay schedules no more.
void SimulatedHid::setAcknowledgeDelay(std::optional<Milliseconds> delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.acknowledgeDelay = delay;
}

void SimulatedHid::setFaultHandler(std::function<void(const SimFault&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.onFault = std::move(handler);
}

std::vector<SimFault> SimulatedHid::faults() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->faults.begin(), impl_->faults.end()};
}

std::vector<SimReceivedReport> SimulatedHid::receivedReports() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

void SimulatedHid::clearReceivedReports() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

int SimulatedHid::openHandleCount() const {
    return impl_->openHandles.load();
}

// Counts only handles that have been read at least once, and a report queued on two such handles
// counts twice.
size_t SimulatedHid::pendingStatusReports() const {
    std::lock_guard lock(impl_->mutex);
    size_t pending = 0;
    for (const auto& r : impl_->receivers)
        for (const auto& n : r.nodes)
            for (const auto& w : n->devices)
                if (auto d = w.lock()) pending += d->pendingLocked();
    return pending;
}

int SimulatedHid::readCount(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->reads.find(path);
    return it == impl_->reads.end() ? 0 : it->second;
}

} // namespace velkaro
