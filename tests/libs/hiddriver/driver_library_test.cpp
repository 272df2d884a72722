// SPDX-License-Identifier: GPL-3.0-or-later
// The driver library's own code on a backend of the test: which interfaces it chooses, what it
// posts and when, the ownership of the report buffers, and closing while another thread writes.
// The same library against the real kernel is tested in tests/vm.

#include "common/window_queue.h"

#include "libs/hiddriver/hid_driver.h"
#include "libs/hiddriver/report_descriptor.h"
#include "libs/hiddriver/system_backend.h"
#include "libs/hiddriver/wired_interfaces.h"
#include "links/driver_link_entries.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>

namespace velkaro::hiddriver {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::WindowQueue;

// One hidraw node of the fake system: what was written to it and the input reports waiting.
struct Node {
    // Shared by every handle on the node. FakeDevice locks it for each access to the fields below,
    // because the driver's reader thread and the test use them at the same time.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> writes;
    std::vector<Bytes> features;
    std::deque<Bytes> input;
    // Stands for an unplugged device: from then on writes and reads return -1, and a waiting read
    // needs a notify on arrived to notice at once.
    bool gone = false;
    // Live handles on this node, raised by the FakeDevice constructor and lowered by its
    // destructor, so a handle the driver forgets to close leaves it above 0.
    int open = 0;
    // Counts calls to read, including those that time out. A number that stands still shows that
    // no thread reads the node any more.
    int reads = 0;
};

// One open handle on a Node. Several handles can share a node, and what was written stays in the
// node after the handle is gone, so tests can look at it after closing.
class FakeDevice final : public Device {
  public:
    explicit FakeDevice(std::shared_ptr<Node> node) : node_(std::move(node)) {
        std::lock_guard lock(node_->mutex);
        ++node_->open;
    }
    ~FakeDevice() override {
        std::lock_guard lock(node_->mutex);
        --node_->open;
    }
    int write(const uint8_t* data, size_t length) override {
        std::lock_guard lock(node_->mutex);
        if (node_->gone) return -1;
        node_->writes.emplace_back(data, data + length);
        return int(length);
    }
    int read(uint8_t* data, size_t length, int timeoutMs) override {
        std::unique_lock lock(node_->mutex);
        ++node_->reads;
        // The wait releases the mutex, so input() and writers can get in meanwhile. It ends on a
        // report, on removal or after timeoutMs, and the checks below tell the three apart.
        node_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return node_->gone || !node_->input.empty(); });
        // Removal is tested before the queue, so reports still waiting are not delivered after it.
        if (node_->gone) return -1;
        // 0 means that the time ran out without a report, which the reader must not take for an
        // error.
        if (node_->input.empty()) return 0;
        Bytes r = std::move(node_->input.front());
        node_->input.pop_front();
        // One call consumes one report: bytes that do not fit into the caller's buffer are
        // dropped, not kept for the next read.
        const size_t n = std::min(length, r.size());
        std::copy_n(r.begin(), n, data);
        return int(n);
    }
    int sendFeatureReport(const uint8_t* data, size_t length) override {
        std::lock_guard lock(node_->mutex);
        node_->features.emplace_back(data, data + length);
        return int(length);
    }
    int getFeatureReport(uint8_t* data, size_t length) override {
        // Byte 0 keeps the report ID the caller put there, and the rest becomes a recognisable
        // filler. The length must be at least 1.
        std::fill(data + 1, data + length, uint8_t(0x5A));
        return int(length);
    }

  private:
    std::shared_ptr<Node> node_;
};

class FakeMonitor final : public Monitor {
  public:
    // Only borrows the descriptor. FakeBackend closes it, so the backend has to outlive its
    // monitors.
    explicit FakeMonitor(int fd) : fd_(fd) {}
    int fd() const override { return fd_; }
    bool drain() override {
        uint64_t n = 0;
        // Reading an eventfd returns its count and resets it to 0, so several signals before one
        // drain arrive as a single wake-up. The driver must therefore compare interface lists
        // instead of counting events.
        return ::read(fd_, &n, sizeof n) == sizeof n;
    }

  private:
    int fd_;
};

class FakeBackend final : public Backend {
  public:
    // Non-blocking, so a drain with no signal pending returns false instead of hanging the monitor
    // thread.
    FakeBackend() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeBackend() override { ::close(eventFd_); }

    std::vector<HidInterface> interfaces(uint16_t vendorId, uint16_t productId) override {
        std::lock_guard lock(mutex_);
        if (vendorId != kWiredVendorId || productId != kWiredProductId) return {};
        return interfaces_;
    }
    std::unique_ptr<Device> open(const std::string& devnode) override {
        std::lock_guard lock(mutex_);
        // A node is made on first use, whether open() or node() asks first, and stays in the map.
        // Reopening a path therefore finds the earlier writes and counters again.
        auto& node = nodes_[devnode];
        if (!node) node = std::make_shared<Node>();
        // The FakeDevice constructor locks the node while mutex_ is held. The order is backend
        // first, then node; code holding a node's mutex must not call into the backend, or the two
        // could deadlock.
        return std::make_unique<FakeDevice>(node);
    }
    std::unique_ptr<Monitor> openMonitor() override { return std::make_unique<FakeMonitor>(eventFd_); }

    // The mouse's three interfaces, as the table says, on nodes 0 to 2.
    void plugMouse() {
        set({{"/dev/hidraw0", {{kWiredPointerUsagePage, kWiredPointerUsage}}},
             {"/dev/hidraw1", {{0xFF00, 0x0001}}},
             {"/dev/hidraw2", {{0xFF01, 0x0002}}}});
    }
    void set(std::vector<HidInterface> interfaces) {
        {
            std::lock_guard lock(mutex_);
            interfaces_ = std::move(interfaces);
        }
        // Signals only after the new list is in place and mutex_ is free, so a monitor thread
        // woken by this event finds the new interfaces.
        signal();
    }
    void signal() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(eventFd_, &one, sizeof one);
    }
    std::shared_ptr<Node> node(const std::string& devnode) {
        std::lock_guard lock(mutex_);
        auto& node = nodes_[devnode];
        if (!node) node = std::make_shared<Node>();
        return node;
    }
    int openCount(const std::string& devnode) {
        // node() has released mutex_ again before the node is locked, which keeps to the lock
        // order of open().
        auto n = node(devnode);
        std::lock_guard lock(n->mutex);
        return n->open;
    }
    void input(const std::string& devnode, Bytes report) {
        auto n = node(devnode);
        {
            std::lock_guard lock(n->mutex);
            n->input.push_back(std::move(report));
        }
        n->arrived.notify_all();
    }

  private:
    std::mutex mutex_;
    std::vector<HidInterface> interfaces_;
    std::map<std::string, std::shared_ptr<Node>> nodes_;
    int eventFd_;
};

class DriverLibraryTest : public ::testing::Test {
  protected:
    // The order of these members matters. They are destroyed in reverse, so the driver goes first
    // and ends its threads while the window and the backend they use still exist.
    FakeBackend backend;
    WindowQueue window;
    HidDriver driver{backend};

    void SetUp() override { driver.setVidPid(kWiredVendorId, kWiredProductId); }
    std::vector<std::pair<uint32_t, uintptr_t>> states() {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const auto& m : window.take())
            out.push_back({m.message, m.wParam});
        return out;
    }
};

using State = std::pair<uint32_t, uintptr_t>;

TEST(ChooseInterface, ByTheUsagePageOfTheTable) {
    const std::vector<HidInterface> mouse = {{"/dev/hidraw7", {{0x0001, 0x0002}}},
                                             {"/dev/hidraw8", {{0xFF02, 0x0003}, {0xFF00, 0x0009}}},
                                             {"/dev/hidraw9", {{0xFF01, 0x0002}}}};
    // The usage page alone decides, and all collections of an interface are searched: hidraw8
    // matches through its second pair, {0xFF00, 0x0009}, although its usage is not the 1 that
    // plugMouse gives.
    EXPECT_EQ(chooseInterface(mouse, WiredRole::Report), "/dev/hidraw8");
    EXPECT_EQ(chooseInterface(mouse, WiredRole::Feature), "/dev/hidraw9");
    EXPECT_EQ(chooseInterface({mouse[0]}, WiredRole::Report), std::nullopt);
    EXPECT_EQ(chooseInterface({}, WiredRole::Feature), std::nullopt);
}

TEST_F(DriverLibraryTest, ArrivalAndRemovalArePostedOncePerChange) {
    // The two numbers are the messages to post: 1555 carries an input report, and 1556 a change of
    // presence, with wParam 1 for arrival and 0 for removal.
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    // The pointer and feature interfaces come first; the mouse counts once its report interface is
    // there.
    backend.set({{"/dev/hidraw0", {{0x0001, 0x0002}}}, {"/dev/hidraw2", {{0xFF01, 0x0002}}}});
    backend.plugMouse();
    ASSERT_TRUE(window.waitFor(1));
    backend.signal(); // an event that changes nothing
    // Only the pointer interface remains. The mouse counts as gone once its report interface is
    // missing, so this posts the removal.
    backend.set({{"/dev/hidraw0", {{0x0001, 0x0002}}}});
    ASSERT_TRUE(window.waitFor(2));
    // The mouse is already absent, so the empty list posts nothing. Whether the monitor sees both
    // changes or only the second, exactly one arrival follows.
    backend.set({});
    backend.plugMouse();
    ASSERT_TRUE(window.waitFor(3));
    driver.closeDevMonitor();
    EXPECT_EQ(states(), (std::vector<State>{{1556, 1}, {1556, 0}, {1556, 1}}));
}

TEST_F(DriverLibraryTest, AMousePresentWhenTheMonitorOpensIsNotAnnouncedAgain) {
    backend.plugMouse();
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    // The list is the same as when the monitor opened, so this event must stay silent; the removal
    // after it is the first message expected.
    backend.signal();
    backend.set({});
    ASSERT_TRUE(window.waitFor(1));
    driver.closeDevMonitor();
    EXPECT_EQ(states(), (std::vector<State>{{1556, 0}}));
}

TEST_F(DriverLibraryTest, WritesAndFeaturesGoToTheirInterfaces) {
    backend.plugMouse();
    EXPECT_EQ(driver.openFeatureDevice(), 1);
    EXPECT_EQ(driver.openReportDevice(), 1);
    Bytes frame(kWiredReportSize, 0);
    frame[0] = kWiredFrameReportId;
    frame[1] = 0x0E;
    EXPECT_EQ(driver.writeUsb(frame.data(), int32_t(frame.size())), 64);
    Bytes feature(kWiredReportSize, 0);
    feature[0] = kWiredFeatureReportId;
    EXPECT_EQ(driver.setFeature(feature.data(), int32_t(feature.size())), 64);
    EXPECT_EQ(driver.getFeature(feature.data(), int32_t(feature.size())), 64);
    // The filler from the fake device proves that the answer reached the caller's buffer behind
    // the report ID.
    EXPECT_EQ(feature[1], 0x5A);

    EXPECT_EQ(backend.node("/dev/hidraw1")->writes, std::vector<Bytes>{frame});
    EXPECT_EQ(backend.node("/dev/hidraw2")->features.size(), 1u);
    EXPECT_TRUE(backend.node("/dev/hidraw0")->writes.empty());
    // The pointer interface belongs to the system's mouse input, and the driver must not open it
    // at all.
    EXPECT_EQ(backend.openCount("/dev/hidraw0"), 0);
    // The report device is open twice: the reader's handle and the writer's.
    EXPECT_EQ(backend.openCount("/dev/hidraw1"), 2);

    driver.closeReportDevice();
    driver.closeFeatureDevice();
    EXPECT_EQ(backend.openCount("/dev/hidraw1"), 0);
    EXPECT_EQ(backend.openCount("/dev/hidraw2"), 0);
    // After closing, calls are refused with -1 instead of using the old handle.
    EXPECT_EQ(driver.writeUsb(frame.data(), int32_t(frame.size())), -1);
    EXPECT_EQ(driver.setFeature(feature.data(), int32_t(feature.size())), -1);
}

TEST_F(DriverLibraryTest, WithoutTheMouseNothingOpens) {
    EXPECT_EQ(driver.openReportDevice(), 0);
    EXPECT_EQ(driver.openFeatureDevice(), 0);
    const Bytes frame(kWiredReportSize, 0x04);
    EXPECT_EQ(driver.writeUsb(frame.data(), 64), -1);
    uint8_t in[64];
    EXPECT_EQ(driver.readUsb(in, sizeof in), -1);
    EXPECT_EQ(driver.writeUsb(nullptr, 64), -1);

    // Another vendor or product is not this mouse.
    backend.plugMouse();
    driver.setVidPid(0x1D57, 0xFA60);
    EXPECT_EQ(driver.openReportDevice(), 0);
    EXPECT_EQ(driver.openDevMonitor(nullptr, 1555, 1556), 0);
}

TEST_F(DriverLibraryTest, InputReportsArePostedAsBuffersTheProgramOwns) {
    backend.plugMouse();
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    ASSERT_EQ(driver.openReportDevice(), 1);
    // A report of five bytes must arrive as a full buffer of kWiredReportSize bytes with zeros
    // behind the data, so the receiver never has to know the length read.
    backend.input("/dev/hidraw1", {0x03, 0x91, 0x40, 0x01, 0x50});
    Bytes full(kWiredReportSize, 0xEE);
    full[0] = 0x03;
    backend.input("/dev/hidraw1", full);
    backend.input("/dev/hidraw2", {0x03, 0x91, 0x40, 0x01, 0x10}); // the feature device is not read
    ASSERT_TRUE(window.waitFor(2));
    // The reader has stopped by now, but the two buffers already posted remain valid until take()
    // frees them.
    driver.closeReportDevice();

    std::vector<Bytes> reports;
    const auto messages = window.take(&reports); // frees each buffer once
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, 1555u);
    Bytes first(kWiredReportSize, 0);
    first[0] = 0x03;
    first[1] = 0x91;
    first[2] = 0x40;
    first[3] = 0x01;
    first[4] = 0x50;
    EXPECT_EQ(reports, (std::vector<Bytes>{first, full}));
    driver.closeDevMonitor();
}

TEST_F(DriverLibraryTest, NothingIsPostedOnceTheMonitorIsClosed) {
    backend.plugMouse();
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    ASSERT_EQ(driver.openReportDevice(), 1);
    backend.input("/dev/hidraw1", {0x03, 0x91, 0x40, 0x03, 0x00});
    ASSERT_TRUE(window.waitFor(1));
    driver.closeDevMonitor();
    window.take();

    // The lambda gives up the node's lock as soon as the count is copied. Holding it during the
    // sleep below would block a reader that is still running and hide the very thing tested.
    const int readsAfterClose = [&] {
        auto node = backend.node("/dev/hidraw1");
        std::lock_guard lock(node->mutex);
        return node->reads;
    }();
    backend.input("/dev/hidraw1", {0x03, 0x91, 0x40, 0x03, 0x00});
    backend.set({});
    // Three reader timeouts give a reader that failed to stop enough time to come back, take the
    // waiting report and post it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kReaderTimeoutMs));
    EXPECT_EQ(window.size(), 0u);
    {
        // The reader has ended: nobody reads the device any more.
        auto node = backend.node("/dev/hidraw1");
        std::lock_guard lock(node->mutex);
        EXPECT_EQ(node->reads, readsAfterClose);
    }
    // The report device stays open for writes until it is closed itself.
    const Bytes frame(kWiredReportSize, 0x04);
    EXPECT_EQ(driver.writeUsb(frame.data(), 64), 64);
}

TEST_F(DriverLibraryTest, AReaderWhoseDeviceIsGoneStops) {
    backend.plugMouse();
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    ASSERT_EQ(driver.openReportDevice(), 1);
    auto node = backend.node("/dev/hidraw1");
    {
        std::lock_guard lock(node->mutex);
        node->gone = true;
    }
    // Wakes a reader already waiting in read(); without it the removal would be noticed only when
    // the timeout ends.
    node->arrived.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kReaderTimeoutMs));
    int reads;
    {
        std::lock_guard lock(node->mutex);
        reads = node->reads;
    }
    // The first pause gives the reader time to stop, the second shows that the count no longer
    // moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kReaderTimeoutMs));
    std::lock_guard lock(node->mutex);
    EXPECT_EQ(node->reads, reads); // no spinning on a dead device
    // A stopping reader needs one read that returns -1. A second one is allowed for a wait that
    // timed out just before the device went away.
    EXPECT_LE(reads, 2);
}

TEST_F(DriverLibraryTest, ClosingWhileAnotherThreadWritesNeverWritesAClosedDevice) {
    backend.plugMouse();
    ASSERT_EQ(driver.openDevMonitor(&window.target(), 1555, 1556), 1);
    ASSERT_EQ(driver.openReportDevice(), 1);
    std::atomic<bool> go{true};
    std::atomic<int> accepted{0}, refused{0};
    auto writer = std::async(std::launch::async, [&] {
        Bytes frame(kWiredReportSize, 0);
        frame[0] = kWiredFrameReportId;
        // Writes without a pause, so that closing and reopening fall at arbitrary points of a
        // write. The return value 64 marks a write as accepted, and anything else counts as
        // refused.
        while (go) {
            if (driver.writeUsb(frame.data(), 64) == 64)
                ++accepted;
            else
                ++refused;
        }
    });
    for (int i = 0; i < 200; ++i) {
        driver.closeReportDevice();
        // Each close leaves no handle behind, so a later write could only reach freed memory
        // (which the sanitizer build reports) or be refused.
        EXPECT_EQ(backend.openCount("/dev/hidraw1"), 0);
        driver.openReportDevice();
    }
    // Must come before the wait, since the writer loops until the flag is cleared.
    go = false;
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready); // watchdog
    driver.closeDevMonitor();
    driver.closeReportDevice();
    // If every write had been refused, the comparison at the end would hold with 0 on both sides
    // and prove nothing.
    EXPECT_GT(accepted.load(), 0);
    auto node = backend.node("/dev/hidraw1");
    std::lock_guard lock(node->mutex);
    // The node lives on through all reopenings, so its list covers the whole run: each accepted
    // write arrived exactly once and no refused one got through.
    EXPECT_EQ(node->writes.size(), size_t(accepted.load()));
}

TEST_F(DriverLibraryTest, DestroyingTheDriverEndsItsThreads) {
    backend.plugMouse();
    // A driver of its own on the heap, so that its destruction happens inside the test and the
    // results can be checked afterwards.
    auto owned = std::make_unique<HidDriver>(backend);
    owned->setVidPid(kWiredVendorId, kWiredProductId);
    ASSERT_EQ(owned->openDevMonitor(&window.target(), 1555, 1556), 1);
    ASSERT_EQ(owned->openReportDevice(), 1);
    // Nothing was closed before, so the destructor alone has to end the monitor and reader threads
    // and release both report handles.
    owned.reset();
    EXPECT_EQ(backend.openCount("/dev/hidraw1"), 0);
    backend.set({});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(window.size(), 0u);
}

// Report descriptors as the kernel hands them over: the usage pairs of the top-level collections.
struct DescriptorCase {
    const char* name;
    Bytes descriptor;
    // Expected usage page and usage of each top-level collection, in the order of the descriptor.
    std::vector<UsagePair> collections;
};

class TopLevelCollections : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(TopLevelCollections, AreFound) {
    const DescriptorCase& c = GetParam();
    EXPECT_EQ(topLevelCollections(c.descriptor.data(), c.descriptor.size()), c.collections);
}

// Values are little-endian. In the vendor case 06 00 FF sets page 0xFF00, 09 01 sets usage 1, and
// A1 01 opens the collection that takes both. In the push and pop case page 0x0C is saved by A4,
// replaced by 0xFF00 and restored by B4, so the collection gets 0x0C. In the long item case FE 02
// announces two data bytes, A1 01, which would open a collection if they were read as an item.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, TopLevelCollections,
    ::testing::Values(
        // Vendor page 0xFF00, usage 1, input and output reports.
        DescriptorCase{"vendor",
                       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x09,
                        0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
                        0x81, 0x02, 0x85, 0x04, 0x09, 0x01, 0x91, 0x02, 0xC0},
                       {{0xFF00, 0x0001}}},
        // Two top-level collections; the nested one is no interface of its own.
        DescriptorCase{"two with nesting",
                       {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,
                        0xC0, 0xC0, 0x06, 0x01, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0},
                       {{0x0001, 0x0002}, {0xFF01, 0x0002}}},
        // A four-byte Usage names its own page.
        DescriptorCase{"extended usage",
                       {0x05, 0x01, 0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0xC0},
                       {{0xFF00, 0x0001}}},
        // Push and Pop keep the page.
        DescriptorCase{"push and pop",
                       {0x05, 0x0C, 0xA4, 0x06, 0x00, 0xFF, 0xB4, 0x09, 0x01, 0xA1, 0x01, 0xC0},
                       {{0x000C, 0x0001}}},
        // A long item is skipped whole.
        DescriptorCase{"long item",
                       {0xFE, 0x02, 0x10, 0xA1, 0x01, 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0},
                       {{0xFF00, 0x0001}}},
        // An item cut short ends the walk; what came before stands.
        DescriptorCase{
            "truncated", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0, 0x06, 0x00}, {{0x0001, 0x0002}}},
        DescriptorCase{"truncated long item", {0xFE, 0x20, 0x10}, {}}, DescriptorCase{"empty", {}, {}}),
    [](const auto& caseInfo) {
        std::string n = caseInfo.param.name;
        // GoogleTest accepts only letters, digits and underscores in the names of parameterised
        // tests.
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(TopLevelCollectionsOfAnyBytes, NeverReadOutside) {
    // Every prefix of a descriptor, and bytes of every value, are walked safely (the sanitizer
    // build checks the reads).
    const Bytes d = {0x06, 0x00, 0xFF, 0x0B, 0x01, 0x00, 0x00, 0xFF,
                     0xA1, 0x01, 0xFE, 0x01, 0x00, 0x00, 0xC0};
    for (size_t n = 0; n <= d.size(); ++n) {
        // Each prefix gets a vector of its own, so reading past its end leaves the allocation
        // instead of landing in the rest of d. From 10 bytes on the collection item is complete,
        // which gives the one result allowed below.
        const Bytes prefix(d.begin(), d.begin() + std::ptrdiff_t(n));
        EXPECT_LE(topLevelCollections(prefix.data(), prefix.size()).size(), 1u);
    }
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    topLevelCollections(all.data(), all.size());
    // A null pointer gives an empty result even with a length that is not 0.
    EXPECT_TRUE(topLevelCollections(nullptr, 10).empty());
}

TEST(SystemBackendParsing, HidIdAndUevents) {
    uint16_t v = 0, p = 0;
    // The text is bus, vendor and product in hexadecimal. The last two have eight digits but must
    // fit 16 bits, so 00011D57 is refused rather than cut down to 1D57.
    EXPECT_TRUE(parseHidId("0003:00001D57:0000FA01", v, p));
    EXPECT_EQ(v, 0x1D57);
    EXPECT_EQ(p, 0xFA01);
    EXPECT_FALSE(parseHidId("0003:00001D57", v, p));
    EXPECT_FALSE(parseHidId("0003:00001D57:0000FA01x", v, p));
    EXPECT_FALSE(parseHidId("0003:00011D57:0000FA01", v, p));
    EXPECT_FALSE(parseHidId(nullptr, v, p));

    // The fields of a uevent are separated by zero bytes, so the length comes from sizeof, less
    // the literal's own terminator; strlen would stop after the first field.
    const char add[] = "add@/devices/virtual/misc/uhid/0003:1D57:FA01.0001/hidraw/hidraw1\0ACTION=add\0"
                       "SUBSYSTEM=hidraw\0DEVNAME=hidraw1";
    const char hid[] = "add@/devices/virtual/misc/uhid/0003:1D57:FA01.0001\0ACTION=add\0SUBSYSTEM=hid";
    // Only a whole field counts. Here the text appears once inside the path of the header and once
    // as the start of a longer value, and neither makes it a hidraw event.
    const char header[] = "add@/x/SUBSYSTEM=hidraw\0SUBSYSTEM=hidrawx";
    EXPECT_TRUE(isHidrawUevent(add, sizeof add - 1));
    EXPECT_FALSE(isHidrawUevent(hid, sizeof hid - 1));
    EXPECT_FALSE(isHidrawUevent(header, sizeof header - 1));
    // Twenty bytes end inside the header, before any field, so the SUBSYSTEM entry lies beyond the
    // given length and must not be found.
    EXPECT_FALSE(isHidrawUevent(add, 20));
}

// The built library on this machine, where no such mouse is plugged in.
TEST(BuiltLibrary, WithoutTheMouseItOpensNothingAndClosesCleanly) {
    RunTimeLibrary library;
    ASSERT_TRUE(library.load(test_paths::driverLibrary())) << library.error();
    const DriverEntryTable t = resolveDriverEntries(library);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.Set_VIDPID(kWiredVendorId, kWiredProductId), 1);
    WindowQueue window;
    EXPECT_EQ(t.Open_DevMonitor(nullptr, 1555, 1556), 0);
    // The monitor needs a netlink socket, which some sandboxes refuse; either way it closes.
    t.Open_DevMonitor(&window.target(), 1555, 1556);
    EXPECT_EQ(t.Open_FeatureDevice(), 0);
    EXPECT_EQ(t.Open_ReportDevice(), 0);
    const Bytes frame(kWiredReportSize, 0x04);
    EXPECT_EQ(t.WriteUSB(frame.data(), 64), -1);
    // Closing reports 1 even for a device that never opened, so a caller can close everything
    // without keeping track of what succeeded.
    EXPECT_EQ(t.Close_FeatureDevice(), 1);
    EXPECT_EQ(t.Close_DevMonitor(), 1);
    EXPECT_EQ(t.Close_ReportDevice(), 1);
    EXPECT_EQ(window.size(), 0u);
}

} // namespace
} // namespace velkaro::hiddriver
