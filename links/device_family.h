// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One HID device family (a receiver's vendor and product id with its configuration and status
// interfaces): opening its interfaces, pairing them per physical device, the reader threads that
// poll the status interfaces, recognition of the mouse by its first status report, and publishing
// the recognised device's handles and online flag in LinkState.
//
// Threads: openFamily, removeInterface and stopReaders run on the user-interface thread; each
// reader thread blocks in a read of its own status slot until a report comes and handles it as
// pollStatusSlot does. The slot tables below change only under mutex_; a reader takes its slot's
// handle under the lock and reads outside it. Handles are reference-counted, so a handle dropped
// from a table stays usable by whoever still holds it and closes when the last holder lets go.
// User-interface effects leave by UiSink only.
//
// Stopping, a re-open and a removal end a blocked reader at once where the device can be woken
// (the simulated receivers); elsewhere (hidapi) within kReaderWaitMs, the bound of every wait.
// A removal ends the reader of the slot it cleared: nothing is left for it to read until the
// next openFamily starts new readers.

#include "platform/hid_api.h"
#include "platform/ui_sink.h"
#include "protocol/link_state.h"
#include "protocol/status_report_handler.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velkaro {

inline constexpr uint16_t kReceiverVendorId = 0x1D57;
inline constexpr int kFamilySlots = 20;
inline constexpr int kReadersPerFamily = 2;
inline constexpr size_t kStatusReadLength = 100;
// The longest a reader waits in a read it cannot be woken from.
inline constexpr int kReaderWaitMs = 250;
// After a failed read (a node that has gone and is not yet reported removed), before the next.
inline constexpr int kReaderRetryMs = 100;

struct UsagePair {
    uint16_t usagePage;
    uint16_t usage;
    bool operator==(const UsagePair&) const = default;
};

// A family's HID facts. What belongs to its link (silence timer, indicator, online flag) is in
// protocol/link_table.h.
struct DeviceFamilyTable {
    FamilyId id;
    LinkKind link;
    uint16_t productId;
    UsagePair configUsage;
    UsagePair statusUsage;
    bool statusAsBytes; // the decoder takes the report bytes instead of two words
    PublishedHandle LinkState::*configHandle;
    PublishedHandle LinkState::*statusHandle;
};

const DeviceFamilyTable& familyTable(FamilyId id);
// The arrival and removal test of a family: the receivers' vendor id and the family's product id in
// an interface name, case-sensitively.
bool isFamilyInterface(FamilyId id, const std::string& name);

inline constexpr const char* kDeviceOption2 = "option_device_2";

// One opened interface.
struct DeviceSlot {
    HidHandle handle;       // configuration interface
    HidHandle statusHandle; // status interface
    std::string path;
    int32_t index = 0;
    std::string instanceKey;

    bool empty() const { return !handle && !statusHandle && path.empty(); }
};

// Who reads the status interfaces: the family's reader threads (the program), or its owner, who
// calls pollStatusSlot for each read and so paces them (tests, benchmarks).
enum class StatusReading { ReaderThreads, Polled };

class DeviceFamily {
  public:
    DeviceFamily(FamilyId id, HidApi& hid, LinkState& links, UiSink& ui, StatusReportHandler& decoder,
                 StatusReading reading = StatusReading::ReaderThreads);
    ~DeviceFamily(); // stops and joins the readers
    DeviceFamily(const DeviceFamily&) = delete;
    DeviceFamily& operator=(const DeviceFamily&) = delete;

    const DeviceFamilyTable& table() const { return table_; }

    // (Re)opens the family: ends and joins the old readers, clears the tables, enumerates and
    // opens the interfaces, and starts a reader for each of the first two status slots (Polled: none).
    void openFamily();
    // Forgets an interface reported removed (exact, case-sensitive vendor and product test).
    void removeInterface(const std::string& path);
    // Ends and joins the readers; the tables stay.
    void stopReaders();
    // Asks the readers to end without waiting for them (stopReaders then joins them).
    void requestStop();
    // One read of status slot `slot` and its handling. True when a report was read.
    bool pollStatusSlot(int slot);

    // Snapshots of the tables and readers, each read under its lock (velkaro-cli's receiver check,
    // diagnostics, tests).
    int configCount() const;
    int statusCount() const;
    // The hidraw nodes of this family that the last open found but was refused (no permission:
    // the udev rule is missing), until they are opened or go.
    std::vector<std::string> deniedNodes() const;
    int readerCount() const;                                      // reader threads not yet joined
    int runningReaders() const { return runningReaders_.load(); } // reader loops not yet ended
    DeviceSlot configSlot(int i) const;
    DeviceSlot statusSlot(int i) const;
    DeviceSlot activeDevice() const;
    int32_t slotState(int i) const;
    bool slotSeen(int i) const;

  private:
    struct Reader {
        std::thread thread;
        bool stopRequested = false; // under readerMutex_
        HidHandle reading;          // under readerMutex_: the handle a read may be blocked on
    };
    enum class ReadOutcome { Report, Nothing, Failed, NoHandle };
    void readerLoop(int slot);
    // One read of status slot `slot` (waiting up to timeoutMs, 0: not at all) and its handling.
    ReadOutcome readStatusSlot(int slot, const HidHandle& status, int timeoutMs);
    void clearTables();

    const DeviceFamilyTable& table_;
    HidApi& hid_;
    LinkState& links_;
    UiSink& ui_;
    StatusReportHandler& decoder_;
    const StatusReading reading_;

    mutable std::mutex mutex_; // the tables below
    DeviceSlot activeDevice_;
    std::array<DeviceSlot, kFamilySlots> configSlots_;
    std::array<DeviceSlot, kFamilySlots> statusSlots_;
    int configCount_ = 0;
    int statusCount_ = 0;
    std::vector<std::string> denied_; // interface paths
    std::array<bool, kFamilySlots> slotSeen_{};
    std::array<int32_t, kFamilySlots> slotState_{};

    mutable std::mutex readerMutex_;
    std::condition_variable readerWake_;
    std::array<Reader, kReadersPerFamily> readers_;
    uint64_t removals_ = 0; // under readerMutex_: wakes readers waiting after a failed read
    std::atomic<int> runningReaders_{0};
};

// The three families in their opening order: 2.4 GHz, 4K, 4K alternative.
class DeviceFamilies {
  public:
    DeviceFamilies(HidApi& hid, LinkState& links, UiSink& ui, StatusReportHandler& decoder,
                   StatusReading reading = StatusReading::ReaderThreads);
    DeviceFamily& family(FamilyId id);
    void openAll();
    // Every family checks the path against its own vendor and product, so a removal on the 4K
    // receiver clears both 4K layouts.
    void removeInterface(const std::string& path);
    void stopAll();
    // deniedNodes of every family, each node once.
    std::vector<std::string> deniedNodes() const;

  private:
    std::array<std::unique_ptr<DeviceFamily>, 3> families_;
};

} // namespace velkaro
