// SPDX-License-Identifier: GPL-3.0-or-later
// HID device families fed with hostile interface lists and status reports of any bytes.

#include "robustness_support.h"

#include "links/device_family.h"
#include "profiles/settings_store.h"
#include "protocol/status_decoder.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/map_text_lookup.h"
#include "support/recording_ui_sink.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace velkaro::robustness {
namespace {

// Plays back queued reports in order, one per read. A read gives the number of bytes copied, 0
// when nothing is queued and -1 for a failure, while writes and feature reports claim full
// success.
class QueuedDevice final : public HidDevice {
  public:
    int write(const uint8_t*, size_t length) override { return int(length); }
    int sendFeatureReport(const uint8_t*, size_t length) override { return int(length); }
    int setNonblocking(bool) override { return 0; }
    int read(uint8_t* data, size_t length) override {
        std::lock_guard lock(mutex_);
        if (results_.empty()) return 0;
        Bytes r = std::move(results_.front());
        // Taken off the queue before the failure check, so a failed read happens once and the next
        // read goes on to the entry behind it.
        results_.pop_front();
        // An empty entry stands for a failed read.
        if (r.empty()) return -1;
        // A report longer than the buffer is cut and its rest lost, because the entry has already
        // left the queue.
        const size_t n = std::min(length, r.size());
        std::copy_n(r.begin(), n, data);
        return int(n);
    }
    void queue(Bytes report) {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(report));
    }

  private:
    std::mutex mutex_;
    std::deque<Bytes> results_;
};

// Lists whatever interfaces a test gives it; paths in `failing` do not open.
class ListedHid final : public HidApi {
  public:
    int init() override { return 0; }
    std::vector<HidDeviceInfo> enumerate(uint16_t, uint16_t) override { return entries; }
    HidHandle openPath(const std::string& path) override {
        if (failing.count(path) != 0) return nullptr;
        // One device per path, kept across opens: interfaces listed twice under one path share a
        // device and its queue, and the test reaches that queue through `devices`.
        auto& d = devices[path];
        if (!d) d = std::make_shared<QueuedDevice>();
        return d;
    }
    std::vector<HidDeviceInfo> entries;
    std::map<std::string, std::shared_ptr<QueuedDevice>> devices;
    std::map<std::string, bool> failing;
};

// Keeps word and byte deliveries apart, so a test can also require that the form a family does not
// use stays empty. Reports are copied and stay comparable after the call.
class RecordingHandler final : public StatusReportHandler {
  public:
    void onStatusWords(LinkKind, uint16_t code, uint16_t value) override { words.push_back({code, value}); }
    void onStatusBytes(LinkKind, const uint8_t* report, size_t length) override {
        bytes.emplace_back(report, report + length);
    }
    std::vector<std::pair<uint16_t, uint16_t>> words;
    std::vector<Bytes> bytes;
};

// Gives an empty path, one without separators, one with empty parts around the device, or one in
// the full form. The hidraw number there varies, so one device can appear under several paths.
std::string randomPath(Random& random, const std::string& device) {
    switch (random.between(0, 4)) {
    case 0:
        return "";
    case 1:
        return "no-separators-" + std::to_string(random.next());
    case 2:
        return "&&&" + device + "&&";
    default: {
        // The program's form, the device part in either letter case.
        std::string d = device;
        if (random.chance(50)) std::transform(d.begin(), d.end(), d.begin(), ::toupper);
        return "\\\\?\\HID#VID_1D57&PID_FA65&MI_0" + std::to_string(random.between(0, 3)) + "&LNX&" + d +
               "&/dev/hidraw" + std::to_string(random.next() % 1000);
    }
    }
}

// A report a status interface might deliver: often a good 03 91 report, else anything.
Bytes hostileReport(Random& random) {
    // At least one byte, so r[0] exists and no report is mistaken for the empty entry that means a
    // failed read. Lengths 1 to 4 end before the value word is complete.
    Bytes r = random.bytes(random.chance(20) ? random.between(1, 4) : random.between(5, 140));
    if (random.chance(60)) {
        r[0] = 0x03;
        if (r.size() > 1) r[1] = random.chance(80) ? 0x91 : random.byte();
    }
    return r;
}

TEST(DeviceFamilyRobustness, HostileInterfacesAndReportsAreRecognisedAndDeliveredAsPromised) {
    Random random(0x11a01);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const FamilyId id = FamilyId(random.between(0, 2));
        const DeviceFamilyTable& table = familyTable(id);
        ListedHid hid;
        LinkState links;
        RecordingUiSink ui;
        RecordingHandler handler;
        DeviceFamily family(id, hid, links, ui, handler, StatusReading::Polled);

        // Up to 30 interfaces of a few devices, some of them of other usages, some failing to open.
        const std::vector<std::string> devices = {"usb-1", "usb-2", "USB-2", "x"};
        for (size_t n = random.between(0, 30); n > 0; --n) {
            HidDeviceInfo info;
            info.path = randomPath(random, random.pick(devices));
            const size_t usage = random.between(0, 2);
            const UsagePair u = usage == 0   ? table.configUsage
                                : usage == 1 ? table.statusUsage
                                             : UsagePair{1, 2};
            info.usagePage = u.usagePage;
            info.usage = u.usage;
            hid.entries.push_back(info);
            if (random.chance(10)) hid.failing[info.path] = true;
        }
        family.openFamily();
        ASSERT_LE(family.configCount(), kFamilySlots);
        ASSERT_LE(family.statusCount(), kFamilySlots);

        // What the family should make of the first report of each status slot.
        std::vector<std::optional<bool>> expectedMouse(kFamilySlots, std::nullopt);
        std::vector<Bytes> delivered;
        bool sawMarker = false;
        for (int poll = 0; poll < 120; ++poll) {
            const int slot = random.chance(90) ? int(random.between(0, 3))
                                               : random.pick<int>({-1, -1000, kFamilySlots, 1 << 30});
            // A slot that is unused or out of range, such as -1 or 1 << 30, is expected to give no
            // handle. Nothing is then queued, `report` stays empty and the poll must say that it
            // read nothing.
            const DeviceSlot status = family.statusSlot(slot);
            Bytes report;
            if (status.statusHandle) {
                report = random.chance(10) ? Bytes{} : hostileReport(random);
                hid.devices[status.path]->queue(report);
            }
            const bool read = family.pollStatusSlot(slot);
            EXPECT_EQ(read, status.statusHandle != nullptr && !report.empty());
            if (!read) continue;

            // The family is expected to hand on a buffer of fixed length, with zeros after a short
            // report. The single byte 03 thus counts as 03 00 and does not mark a mouse.
            report.resize(kStatusReadLength, 0);
            bool paired = false;
            for (int i = 0; i < family.configCount(); ++i) {
                const std::string a = family.configSlot(i).instanceKey;
                const std::string& b = status.instanceKey;
                // The lengths are compared first because std::equal with three iterators takes the
                // second range to be as long as the first. Case is ignored, so usb-2 pairs with
                // USB-2.
                paired = paired || (a.size() == b.size() &&
                                    std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                                        return std::toupper(static_cast<unsigned char>(x)) ==
                                               std::toupper(static_cast<unsigned char>(y));
                                    }));
            }
            // The first report read while the slot is paired settles it for the rest of the round.
            // After 03 91 the state stays 1; after 03 05 it stays -1, even if 03 91 follows. Until
            // then the slot is undecided and counts as -1.
            if (paired && !expectedMouse[size_t(slot)]) expectedMouse[size_t(slot)] = report[1] == 0x91;
            const bool isMouse = expectedMouse[size_t(slot)].value_or(false);
            EXPECT_EQ(family.slotState(slot), isMouse ? 1 : -1) << "slot " << slot;
            // Being the mouse rests on byte 1, delivery on byte 0: a first report 07 91 makes the
            // slot the mouse but is not itself delivered.
            if (isMouse && report[0] == 0x03) {
                delivered.push_back(report);
                sawMarker = sawMarker || report[1] == 0x91;
            }
        }

        // Exactly the reports of the mouse whose first byte is the status report id reach the decoder.
        if (table.statusAsBytes) {
            EXPECT_TRUE(handler.words.empty());
            EXPECT_EQ(handler.bytes, delivered);
        } else {
            EXPECT_TRUE(handler.bytes.empty());
            ASSERT_EQ(handler.words.size(), delivered.size());
            for (size_t k = 0; k < delivered.size(); ++k) {
                const Bytes& r = delivered[k];
                // Both words are little-endian and skip the report id: 03 91 40 01 50 gives code
                // 0x4091 and value 0x5001.
                EXPECT_EQ(handler.words[k].first, uint16_t(r[1] | r[2] << 8));
                EXPECT_EQ(handler.words[k].second, uint16_t(r[3] | r[4] << 8));
            }
        }
        EXPECT_EQ(onlineFlagOf(links, table.link)->load(), sawMarker ? 1 : 0);

        // Removals of hostile paths forget only what they name.
        for (int k = 0; k < 10; ++k) {
            // The count is read anew each time, since removals can shrink it, and must be above
            // zero before a slot index is drawn from it.
            const std::string path =
                random.chance(50) && family.statusCount() > 0
                    ? family.statusSlot(int(random.between(0, family.statusCount() - 1))).path
                    : randomPath(random, random.pick(devices));
            family.removeInterface(path);
        }
        EXPECT_LE(family.statusCount(), kFamilySlots);
    }
}

// Reader threads of all three families on simulated receivers, the real decoder behind them and a
// stream of hostile status reports; the store keeps everything but the reported fields.
TEST(DeviceFamilyRobustness, ReaderThreadsDecodingHostileReportsChangeOnlyTheReportedFields) {
    Random random(0x11a02);
    ManualClock clock;
    SimulatedHid hid(clock);
    hid.setPeriodicReports(false);
    TempFolder folder;
    MapTextLookup texts;
    SettingsStore store(folder.dataFolder(), texts);
    store.loadSettingsReadOnly();
    // Copied before any family opens, so no reader thread has touched the store yet.
    const ProfileRecord before = store.currentCopy();
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder(store, links, ui);
    DeviceFamilies families(hid, links, ui, decoder);

    const std::vector<int> receivers = {hid.plug(FamilyId::Wireless2G4), hid.plug(FamilyId::Wireless4K),
                                        hid.plug(FamilyId::Wireless4KAlt)};
    families.openAll();
    // The first report of each receiver makes it the mouse.
    for (const int r : receivers)
        hid.queueStatusReport(r, {0x03, 0x91, 0x40, 0x01, 0x50});

    std::map<int, int> queued;
    for (int batch = 0; batch < 4; ++batch) {
        for (const int r : receivers) {
            for (int k = 0; k < 10; ++k, ++queued[r])
                hid.queueStatusReport(r, hostileReport(random));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Every report read; stopping lets each reader finish handling the one it read last.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto drained = [&] { return hid.pendingStatusReports() == 0; };
    // Real time, not the manual clock, bounds the wait: if a reader gets stuck, the test fails at
    // the check below instead of hanging.
    while (!drained() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(drained());
    families.stopAll();
    // Four batches of ten make 40 hostile reports, and the opening report is not counted in
    // `queued`, so it takes at least 41 reads to pass.
    EXPECT_GT(hid.readCount(hid.statusInterfaceName(receivers[0])), queued[receivers[0]]);

    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_EQ(links.online4K.load(), 1);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    ProfileRecord after = store.currentCopy();
    // The three fields a report may change are set back to their old values; any other differing
    // byte then fails the comparison.
    after.dpiStage = before.dpiStage;
    after.pollingRate = before.pollingRate;
    after.lightingMode = before.lightingMode;
    EXPECT_TRUE(sameBytes(after, before));
}

} // namespace
} // namespace velkaro::robustness
