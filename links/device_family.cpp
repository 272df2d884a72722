// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/device_family.h"

#include "links/exit_flag.h"
#include "platform/debug_log.h"
#include "platform/hid_path.h"
#include "platform/window_messages.h"
#include "protocol/link_table.h"
#include "protocol/status_decoder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace velkaro {

namespace {

// In FamilyId order.
constexpr DeviceFamilyTable kFamilies[] = {
    {.id = FamilyId::Wireless2G4,
     .link = linkOf(FamilyId::Wireless2G4),
     .productId = 0xFA60,
     .configUsage = {.usagePage = 0x000B, .usage = 0x0000},
     .statusUsage = {.usagePage = 0x000A, .usage = 0x0000},
     .statusAsBytes = false,
     .configHandle = &LinkState::configHandle2G4,
     .statusHandle = &LinkState::statusHandle2G4},
    {.id = FamilyId::Wireless4K,
     .link = linkOf(FamilyId::Wireless4K),
     .productId = 0xFA65,
     .configUsage = {.usagePage = 0xFF00, .usage = 0x0001},
     .statusUsage = {.usagePage = 0x000A, .usage = 0x0000},
     .statusAsBytes = false,
     .configHandle = &LinkState::configHandle4K,
     .statusHandle = &LinkState::statusHandle4K},
    {.id = FamilyId::Wireless4KAlt,
     .link = linkOf(FamilyId::Wireless4KAlt),
     .productId = 0xFA65,
     .configUsage = {.usagePage = 0xFF01, .usage = 0x0002},
     .statusUsage = {.usagePage = 0xFF00, .usage = 0x0001},
     .statusAsBytes = true,
     .configHandle = &LinkState::configHandle4KAlt,
     .statusHandle = &LinkState::statusHandle4KAlt},
};

// familyTable indexes kFamilies by the numeric value of the id, so entry i must carry id i. The
// static_assert below turns a reordered or misplaced entry into a compile error instead of a
// lookup that returns another family's usages.
constexpr bool inFamilyIdOrder() {
    for (size_t i = 0; i < std::size(kFamilies); ++i)
        if (static_cast<size_t>(kFamilies[i].id) != i) return false;
    return true;
}
static_assert(inFamilyIdOrder());

// "VID_1D57" or "PID_FA60", as interface names write the ids.
std::string idTag(const char* kind, uint16_t id) {
    // The three-letter kinds used here need 9 bytes: "VID", the underscore, four hex digits and
    // the terminator. A uint16_t never prints more than four digits, and %04X pads with zeros and
    // writes capitals, which the case-sensitive search in isFamilyInterface relies on.
    char tag[16];
    std::snprintf(tag, sizeof tag, "%s_%04X", kind, id);
    return tag;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first because this form of std::equal takes no end for b and would read
    // past a shorter one. The casts keep bytes above 0x7F from reaching toupper as negative
    // values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

// No range check: id must be one of the table's enumerators. The reference is to static data, so a
// DeviceFamily can keep it for its whole life.
const DeviceFamilyTable& familyTable(FamilyId id) {
    return kFamilies[static_cast<int>(id)];
}

// Both tags may stand anywhere in the name. The two 4K layouts share product id 0xFA65, so a name
// with VID_1D57 and PID_FA65 passes for both, and only the usages tell them apart when the
// interfaces are opened.
bool isFamilyInterface(FamilyId id, const std::string& name) {
    return name.find(idTag("VID", kReceiverVendorId)) != std::string::npos &&
           name.find(idTag("PID", familyTable(id).productId)) != std::string::npos;
}

DeviceFamily::DeviceFamily(FamilyId id, HidApi& hid, LinkState& links, UiSink& ui,
                           StatusReportHandler& decoder, StatusReading reading)
    : table_(familyTable(id)), hid_(hid), links_(links), ui_(ui), decoder_(decoder), reading_(reading) {
    // -1 stands for "not recognised as the mouse"; the member's own initialiser would leave 0 here
    // until the first openFamily.
    slotState_.fill(-1);
}

DeviceFamily::~DeviceFamily() {
    // The readers use this object's members, and destroying a std::thread that is still joinable
    // ends the program, so they are joined before any member goes.
    stopReaders();
}

// The caller holds mutex_. Forgetting slotSeen_ is what gives each status slot a fresh first
// report, and so a new chance of recognition, after a re-open.
void DeviceFamily::clearTables() {
    activeDevice_ = {};
    configSlots_.fill({});
    statusSlots_.fill({});
    configCount_ = 0;
    statusCount_ = 0;
    denied_.clear();
    slotSeen_.fill(false);
    slotState_.fill(-1);
}

// Call this with neither mutex_ nor readerMutex_ held: a reader takes both on its way to the exit,
// and the join would wait for it forever. Calling it again is harmless, as a joined thread is no
// longer joinable.
void DeviceFamily::stopReaders() {
    requestStop();
    for (auto& r : readers_) {
        // A reader never stops its own family; joining itself would hang.
        if (r.thread.joinable() && r.thread.get_id() != std::this_thread::get_id()) r.thread.join();
    }
}

void DeviceFamily::requestStop() {
    {
        std::lock_guard lock(readerMutex_);
        // Under the lock a reader either sees the request before it reads, or has published the
        // handle it reads, whose interrupt then holds until that read.
        for (auto& r : readers_) {
            r.stopRequested = true;
            if (r.reading) r.reading->interruptRead();
        }
    }
    readerWake_.notify_all();
}

void DeviceFamily::openFamily() {
    // Joining first matters twice: no old reader sees the tables being rebuilt, and the assignment
    // of a new std::thread below would end the program if the old one were still joinable.
    stopReaders();
    std::vector<HidDeviceInfo> list = hid_.enumerate(kReceiverVendorId, table_.productId);
    // Copies of the handles to read, so that the set-up and thread starts below run without
    // mutex_, which a new reader takes as its first step.
    std::array<HidHandle, kReadersPerFamily> toRead;
    {
        std::lock_guard lock(mutex_);
        clearTables();
        // One interface may be both kinds (the 2.4 GHz receiver lists one node twice); each kind opens
        // its own handle. A failed open takes no slot.
        auto fill = [&](std::array<DeviceSlot, kFamilySlots>& slots, int& count,
                        HidHandle DeviceSlot::*handle, const HidDeviceInfo& info, const char* kind) {
            // Interfaces past the twentieth of a kind are not even opened.
            if (count >= kFamilySlots) return;
            HidHandle h = hid_.openPath(info.path);
            if (!h) {
                debugLog(std::string("cannot open the ") + kind + " interface " + info.path + ": " +
                         reasonText(hid_.openError()));
                // The same path can fail once per kind; it is recorded once.
                if (hid_.openDenied() &&
                    std::find(denied_.begin(), denied_.end(), info.path) == denied_.end())
                    denied_.push_back(info.path);
                return;
            }
            DeviceSlot& slot = slots[count];
            slot.*handle = std::move(h);
            slot.path = info.path;
            slot.index = count;
            // readStatusSlot pairs a status interface with its configuration interface by this
            // key.
            slot.instanceKey = instanceKey(info.path);
            debugLine("%s interface %d: %s", kind, count, info.path.c_str());
            ++count;
        };
        // The same interface can play different parts in different families: on product 0xFA65,
        // usage page 0xFF00 with usage 1 is the configuration interface of the 4K layout and the
        // status interface of the alternative one.
        for (const HidDeviceInfo& info : list) {
            const UsagePair usage{info.usagePage, info.usage};
            if (usage == table_.configUsage)
                fill(configSlots_, configCount_, &DeviceSlot::handle, info, "configuration");
            if (usage == table_.statusUsage)
                fill(statusSlots_, statusCount_, &DeviceSlot::statusHandle, info, "status");
        }
        // With five status slots only 0 and 1 are read; with one, toRead[1] stays empty and is
        // skipped below.
        for (int s = 0; s < kReadersPerFamily && s < statusCount_; ++s)
            toRead[s] = statusSlots_[s].statusHandle;
    }
    for (int s = 0; s < kReadersPerFamily; ++s) {
        if (!toRead[s]) continue;
        // Set for polled families too, since pollStatusSlot relies on a read that returns at once
        // when no report is waiting.
        toRead[s]->setNonblocking(true);
        if (reading_ == StatusReading::Polled) continue;
        {
            std::lock_guard lock(readerMutex_);
            // stopReaders left this flag true; a new reader would otherwise end at its first
            // check.
            readers_[s].stopRequested = false;
        }
        // Counted before the thread exists: a reader that ends at once could otherwise take the
        // count below zero.
        ++runningReaders_;
        try {
            readers_[s].thread = std::thread([this, s] {
                readerLoop(s);
                --runningReaders_;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the slot is simply not read, as a third receiver is not.
            --runningReaders_;
        }
    }
}

// Each round fetches the handle again, publishes it for requestStop, then reads with no lock held.
// The two mutexes are taken one after the other, never nested, so no lock order has to be kept.
void DeviceFamily::readerLoop(int slot) {
    Reader& self = readers_[size_t(slot)];
    for (;;) {
        HidHandle status;
        {
            std::lock_guard lock(mutex_);
            status = statusSlots_[size_t(slot)].statusHandle;
        }
        uint64_t removalsSeen = 0;
        {
            std::lock_guard lock(readerMutex_);
            // A cleared slot stays empty until the next openFamily, which starts a new reader.
            if (self.stopRequested || exitFlag.load() != 0 || !status) {
                self.reading.reset();
                return;
            }
            self.reading = status;
            // Noted before the read, so a removal that happens during it, say from 3 to 4, already
            // satisfies the wait condition below and the retry pause is skipped.
            removalsSeen = removals_;
        }
        // A read that can be interrupted may block without limit; any other returns after 250 ms
        // at the latest so that the loop can look at the stop and exit flags again.
        const int timeout = status->readInterruptible() ? -1 : kReaderWaitMs;
        if (readStatusSlot(slot, status, timeout) != ReadOutcome::Failed) continue;
        // A node that is gone fails every read at once; its removal wakes this wait.
        std::unique_lock lock(readerMutex_);
        readerWake_.wait_for(lock, std::chrono::milliseconds(kReaderRetryMs),
                             [&] { return self.stopRequested || removals_ != removalsSeen; });
    }
}

bool DeviceFamily::pollStatusSlot(int s) {
    if (s < 0 || s >= kFamilySlots) return false;
    HidHandle status;
    {
        std::lock_guard lock(mutex_);
        status = statusSlots_[size_t(s)].statusHandle;
    }
    // True also for a report that was read but then ignored, such as one from an interface that is
    // not the mouse. No handle, no report and a failed read all give false.
    return readStatusSlot(s, status, 0) == ReadOutcome::Report;
}

// The read runs without mutex_, the decisions are taken under it, and the interface effects and
// the decoder call follow after it is released, so neither can hold up or deadlock the table
// users.
DeviceFamily::ReadOutcome DeviceFamily::readStatusSlot(int s, const HidHandle& status, int timeoutMs) {
    if (!status) return ReadOutcome::NoHandle;
    // Zeroed for every read, so the fixed offsets used below are defined even when a report is
    // only one byte long.
    std::array<uint8_t, kStatusReadLength> buffer{};
    const int got = timeoutMs == 0 ? status->read(buffer.data(), buffer.size())
                                   : status->readTimeout(buffer.data(), buffer.size(), timeoutMs);
    if (got < 0) return ReadOutcome::Failed;
    if (got == 0) return ReadOutcome::Nothing;

    std::vector<UiEffect> effects;
    bool deliver = false;
    {
        std::lock_guard lock(mutex_);
        DeviceSlot& slot = statusSlots_[s];
        // Removed or re-opened while the read ran: the report belongs to an interface we forgot.
        if (slot.statusHandle != status) return ReadOutcome::Report;
        // Only the first configuration slot with the same instance key is paired. A status slot
        // without a partner keeps state -1 and its reports are dropped.
        for (int i = 0; i < configCount_; ++i) {
            DeviceSlot& config = configSlots_[i];
            if (!equalsIgnoringCase(config.instanceKey, slot.instanceKey)) continue;
            config.statusHandle = status;
            // The first paired report alone decides. If it lacks the marker the slot stays at -1,
            // and later reports with the marker change nothing until openFamily clears the tables.
            if (!slotSeen_[s]) {
                slotSeen_[s] = true;
                if (buffer[1] == kStatusMarker) {
                    // A copy of the configuration slot, now with both handles. Its path is the
                    // configuration interface's, which is what removeInterface compares.
                    activeDevice_ = config;
                    (links_.*table_.configHandle).store(config.handle);
                    (links_.*table_.statusHandle).store(config.statusHandle);
                    if (config.statusHandle) config.statusHandle->setNonblocking(true);
                    effects.push_back(UiEffect::show(kDeviceOption2));
                    slotState_[s] = 1;
                    debugLine("mouse recognised on %s", config.path.c_str());
                } else {
                    slotState_[s] = -1;
                    debugLine("status interface %d is not the mouse (first report %02x %02x)", s,
                              unsigned(buffer[0]), unsigned(buffer[1]));
                }
            }
            break;
        }
        // The report that recognised the mouse passes here too, so it is not lost. Reports without
        // the marker are still decoded but leave the silence timer and the online flag alone.
        if (slotState_[s] == 1 && buffer[0] == kStatusReportId) {
            if (buffer[1] == kStatusMarker) {
                effects.push_back(UiEffect::startTimer(silenceTimerOf(table_.link), kLinkSilenceMs));
                markLink(links_, table_.link, true, effects);
                effects.push_back(UiEffect::show(kDeviceOption2));
            }
            deliver = true;
        }
    }
    if (!effects.empty()) ui_.postEffects(std::move(effects));
    if (deliver) {
        if (table_.statusAsBytes) {
            // The whole 100-byte buffer is passed, whatever the read length; bytes beyond the
            // report are zero.
            decoder_.onStatusBytes(table_.link, buffer.data(), buffer.size());
        } else {
            // Two little-endian words after the report id: bytes 0x34, 0x12 at offsets 1 and 2
            // give 0x1234.
            decoder_.onStatusWords(table_.link, uint16_t(buffer[1] | (buffer[2] << 8)),
                                   uint16_t(buffer[3] | (buffer[4] << 8)));
        }
    }
    return ReadOutcome::Report;
}

void DeviceFamily::removeInterface(const std::string& path) {
    if (!isFamilyInterface(table_.id, path)) return;
    std::vector<UiEffect> effects;
    // These copies keep the handles open after their slots are cleared, so the reads can still be
    // interrupted below.
    std::vector<HidHandle> forgotten;
    {
        std::lock_guard lock(mutex_);
        // Slots are blanked in place, without moving the others up, because a reader finds its
        // handle by slot number. The scan goes on after a match, as one path may fill several
        // slots.
        for (DeviceSlot& slot : statusSlots_) {
            if (slot.path.empty() || !equalsIgnoringCase(slot.path, path)) continue;
            if (slot.statusHandle) forgotten.push_back(slot.statusHandle);
            slot = {};
        }
        std::erase_if(denied_, [&](const std::string& p) { return equalsIgnoringCase(p, path); });
        if (!activeDevice_.path.empty() && equalsIgnoringCase(activeDevice_.path, path)) {
            activeDevice_ = {};
            markLink(links_, table_.link, false, effects);
        }
    }
    if (!forgotten.empty()) {
        // The readers of the cleared slots wake and end.
        {
            std::lock_guard lock(readerMutex_);
            // Raised before the interrupts, so a reader whose read fails because of them does not
            // sit out the retry wait.
            ++removals_;
        }
        for (const HidHandle& h : forgotten)
            h->interruptRead();
        readerWake_.notify_all();
    }
    if (!effects.empty()) ui_.postEffects(std::move(effects));
}

std::vector<std::string> DeviceFamily::deniedNodes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> nodes;
    for (const std::string& path : denied_) {
        // Several interface paths can lead to one node; a path that yields no node is reported as
        // it is.
        const std::string node = devnodeFromPath(path).value_or(path);
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    return nodes;
}

int DeviceFamily::configCount() const {
    std::lock_guard lock(mutex_);
    return configCount_;
}

// The number opened by the last openFamily; a removal blanks a slot but does not lower it.
int DeviceFamily::statusCount() const {
    std::lock_guard lock(mutex_);
    return statusCount_;
}

int DeviceFamily::readerCount() const {
    // A reader whose loop has ended still counts here until stopReaders joins it; runningReaders()
    // drops earlier.
    return int(
        std::count_if(readers_.begin(), readers_.end(), [](const Reader& r) { return r.thread.joinable(); }));
}

// An index out of range gives an empty slot. The copy holds references, so the device stays open
// while the caller keeps it.
DeviceSlot DeviceFamily::configSlot(int i) const {
    std::lock_guard lock(mutex_);
    return i >= 0 && i < kFamilySlots ? configSlots_[i] : DeviceSlot{};
}

DeviceSlot DeviceFamily::statusSlot(int i) const {
    std::lock_guard lock(mutex_);
    return i >= 0 && i < kFamilySlots ? statusSlots_[i] : DeviceSlot{};
}

DeviceSlot DeviceFamily::activeDevice() const {
    std::lock_guard lock(mutex_);
    return activeDevice_;
}

int32_t DeviceFamily::slotState(int i) const {
    std::lock_guard lock(mutex_);
    return i >= 0 && i < kFamilySlots ? slotState_[i] : -1;
}

// Tells the two meanings of slotState -1 apart: seen means the first report was not the mouse's,
// not seen means no paired report has come yet.
bool DeviceFamily::slotSeen(int i) const {
    std::lock_guard lock(mutex_);
    return i >= 0 && i < kFamilySlots && slotSeen_[i];
}

DeviceFamilies::DeviceFamilies(HidApi& hid, LinkState& links, UiSink& ui, StatusReportHandler& decoder,
                               StatusReading reading) {
    // Stored in FamilyId order, because family() uses the id as the index.
    families_[0] = std::make_unique<DeviceFamily>(FamilyId::Wireless2G4, hid, links, ui, decoder, reading);
    families_[1] = std::make_unique<DeviceFamily>(FamilyId::Wireless4K, hid, links, ui, decoder, reading);
    families_[2] = std::make_unique<DeviceFamily>(FamilyId::Wireless4KAlt, hid, links, ui, decoder, reading);
}

DeviceFamily& DeviceFamilies::family(FamilyId id) {
    return *families_[static_cast<int>(id)];
}

void DeviceFamilies::openAll() {
    for (auto& f : families_)
        f->openFamily();
}

void DeviceFamilies::removeInterface(const std::string& path) {
    for (auto& f : families_)
        f->removeInterface(path);
}

std::vector<std::string> DeviceFamilies::deniedNodes() const {
    std::vector<std::string> nodes;
    // Both 4K layouts enumerate the same product id, so one refused node can turn up in both
    // lists.
    for (const auto& f : families_)
        for (const std::string& node : f->deniedNodes())
            if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    return nodes;
}

void DeviceFamilies::stopAll() {
    // All asked first: readers that cannot be woken wait out their bounded reads together.
    for (auto& f : families_)
        f->requestStop();
    // With the requests already out, three families of readers in 250 ms reads end in about 250 ms
    // together; asked one family after another they could take 750.
    for (auto& f : families_)
        f->stopReaders();
}

} // namespace velkaro
