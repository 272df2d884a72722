// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_sender.h"

#include "platform/debug_log.h"
#include "protocol/link_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velkaro {

namespace {

// Chooses a link for each command, wraps the bytes in the reports that link takes and writes them
// with pauses in between. sendCommand asks linkForCommand once, then goes to sendFramed,
// sendFeature or the Bluetooth LE writer. The report builders work on the command alone and touch
// no link state. Sending blocks the calling thread for the length of the pauses, and failed writes
// are logged, not thrown.
constexpr Milliseconds kAfterFrame1{1000};
constexpr Milliseconds kAfterFrame2{500};
constexpr Milliseconds kBetweenChunks{200};
constexpr Milliseconds kFeatureTry{500};
constexpr Milliseconds kFeatureBlockReport{1000};
constexpr Milliseconds kAfterFeature{500};
constexpr Milliseconds kAfterBle{500};

void logFailedWrite(LinkKind link, const CommandBuffer& command, const std::string& cause) {
    char head[96];
    std::snprintf(head, sizeof head, "%s: a write of command 0x%02x failed: ", linkFacts(link).description,
                  unsigned(command.code()));
    debugLog(head + cause);
}

// The stored length is capped at the area size, so copies made with it stay inside bytes.
size_t commandLength(const CommandBuffer& command) {
    return std::min(command.length, kCommandAreaSize);
}

// The first 111 bytes of a block, whatever its length says, and zeros after them.
std::array<uint8_t, kCommandAreaSize> blockArea(const CommandBuffer& command) {
    std::array<uint8_t, kCommandAreaSize> area{};
    std::copy_n(command.bytes.begin(), kMacroBlockLength, area.begin());
    return area;
}

std::vector<uint8_t> framedOrdinary(const CommandBuffer& command) {
    size_t n = commandLength(command);
    // An empty result means the command does not fit one frame; framedReports turns it into an
    // empty list.
    if (n > kMaxFramedCommand) return {};
    std::vector<uint8_t> frame(kFramedWriteLength, 0);
    frame[0] = kFrameReportId;
    // Counts the three header bytes, the data and the two checksum bytes. For n = 10 it is 15:
    // data at 3 to 12, checksum at 13 and 14.
    frame[1] = uint8_t(n + 5);
    frame[2] = 0x00;
    std::copy_n(command.bytes.begin(), n, frame.begin() + 3);
    storeCommandSum(frame.data(), 0, n + 3, n + 3);
    return frame;
}

// Splits the 111 bytes of a macro block into 59 and 52. Each length byte covers header, data and
// checksum: 3 + 59 + 2 = 0x40 and 3 + 52 + 2 = 0x39. Byte 2 numbers the chunk, and each chunk has
// its own checksum.
std::vector<std::vector<uint8_t>> framedBlock(const CommandBuffer& command) {
    auto area = blockArea(command);
    std::vector<uint8_t> chunk0(kFramedWriteLength, 0);
    chunk0[0] = kFrameReportId;
    chunk0[1] = 0x40;
    chunk0[2] = 0x00;
    std::copy_n(area.begin(), 59, chunk0.begin() + 3);
    storeCommandSum(chunk0.data(), 0, 62, 62);

    std::vector<uint8_t> chunk1(kFramedWriteLength, 0);
    chunk1[0] = kFrameReportId;
    chunk1[1] = 0x39;
    chunk1[2] = 0x01;
    std::copy_n(area.begin() + 59, 52, chunk1.begin() + 3);
    storeCommandSum(chunk1.data(), 0, 55, 55);
    return {std::move(chunk0), std::move(chunk1)};
}

std::vector<std::vector<uint8_t>> featureBlock(const CommandBuffer& command) {
    auto area = blockArea(command);
    std::vector<std::vector<uint8_t>> reports;
    // Four header bytes plus the data: 4 + 60 = 0x40 and 4 + 8 = 0x0C.
    const uint8_t lengths[3] = {0x40, 0x40, 0x0C};
    const size_t dataBytes[3] = {60, 60, 8};
    // The block's first three bytes are not sent as data; each report header repeats the code and
    // byte 2 instead. The data starts at 3, 63 and 123, so the last report lies past the 111 block
    // bytes and carries zeros.
    size_t from = 3;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> report(kFeatureBlockLength, 0);
        report[0] = kMacroBlockCode;
        report[1] = lengths[i];
        report[2] = area[2];
        report[3] = uint8_t(i);
        std::copy_n(area.begin() + from, dataBytes[i], report.begin() + 4);
        from += dataBytes[i];
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace

uint16_t commandSum(const uint8_t* bytes, size_t first, size_t end) {
    uint32_t sum = 0;
    for (size_t i = first; i < end; ++i)
        sum += bytes[i];
    return uint16_t(sum & 0xFFFF);
}

void storeCommandSum(uint8_t* bytes, size_t first, size_t end, size_t at) {
    // Summed before anything is stored, so at may equal end, as the frame builders use it. The
    // high byte goes first: 0x0123 is stored as 01 23.
    uint16_t sum = commandSum(bytes, first, end);
    bytes[at] = uint8_t(sum >> 8);
    bytes[at + 1] = uint8_t(sum & 0xFF);
}

std::optional<LinkKind> linkForCommand(const LinkState& state, const CommandBuffer& command) {
    // The order is the priority when several links are up: cable, the two 4K links, 2.4 GHz, then
    // Bluetooth LE. The wired state must be exactly 1, while the others count as up for any
    // nonzero value.
    if (state.wiredState.load() == 1) return LinkKind::Wired;
    if (state.online4K.load() != 0) return LinkKind::Wireless4K;
    if (state.online4KAlt.load() != 0) return LinkKind::Wireless4KAlt;
    if (state.online2G4.load() != 0) return LinkKind::Wireless2G4;
    // With only Bluetooth LE up, a polling rate command has no link, and sendCommand drops it
    // after a pause.
    if (state.bleOnline.load() != 0 && command.code() != kPollingRateCode) return LinkKind::BluetoothLE;
    return std::nullopt;
}

std::vector<std::vector<uint8_t>> framedReports(const CommandBuffer& command) {
    if (command.code() == kMacroBlockCode) return framedBlock(command);
    auto frame = framedOrdinary(command);
    if (frame.empty()) return {};
    return {std::move(frame)};
}

std::vector<std::vector<uint8_t>> featureReports(const CommandBuffer& command) {
    if (command.code() == kMacroBlockCode) return featureBlock(command);
    // Ordinary commands go out as they are, with no frame header or added checksum.
    size_t n = commandLength(command);
    return {std::vector<uint8_t>(command.bytes.begin(), command.bytes.begin() + n)};
}

std::vector<std::vector<uint8_t>> reportsForLink(LinkKind link, const CommandBuffer& command) {
    switch (link) {
    case LinkKind::Wireless4K:
    case LinkKind::Wireless4KAlt:
        return framedReports(command);
    case LinkKind::Wired: {
        auto reports = framedReports(command);
        for (auto& r : reports)
            r.resize(kWiredWriteLength);
        return reports;
    }
    case LinkKind::Wireless2G4:
        return featureReports(command);
    case LinkKind::BluetoothLE:
        if (command.code() == kPollingRateCode) return {};
        return {std::vector<uint8_t>(command.bytes.begin(), command.bytes.begin() + commandLength(command))};
    }
    return {};
}

CommandSender::CommandSender(LinkState& state, Clock& clock) : state_(state), clock_(clock) {}

void CommandSender::setWiredWrite(WiredWrite write) {
    std::lock_guard lock(writersMutex_);
    wiredWrite_ = std::move(write);
}

void CommandSender::setBleWrite(BleWrite write) {
    std::lock_guard lock(writersMutex_);
    bleWrite_ = std::move(write);
}

CommandSender::WiredWrite CommandSender::wiredWrite() const {
    std::lock_guard lock(writersMutex_);
    // Returns a copy, so the write itself runs without the mutex and a slow one does not block the
    // setters.
    return wiredWrite_;
}

CommandSender::BleWrite CommandSender::bleWrite() const {
    std::lock_guard lock(writersMutex_);
    return bleWrite_;
}

// Only the Bluetooth LE path returns the writer's result. The other paths return 0 even after a
// successful write, so 0 alone does not mean failure.
int32_t CommandSender::sendCommand(const CommandBuffer& command) {
    // The way out is chosen once: a link that drops during the pauses still gets the rest of the
    // command the same way.
    const std::optional<LinkKind> link = linkForCommand(state_, command);
    if (!link) {
        clock_.pause(kAfterBle);
        return 0;
    }
    switch (*link) {
    case LinkKind::Wired:
    case LinkKind::Wireless4K:
    case LinkKind::Wireless4KAlt:
        sendFramed(*link, command);
        return 0;
    case LinkKind::Wireless2G4:
        sendFeature(command);
        return 0;
    case LinkKind::BluetoothLE:
        break;
    }
    int32_t result = 0;
    if (auto write = bleWrite()) {
        result = write(command.bytes.data(), commandLength(command));
        if (result == 0) logFailedWrite(*link, command, "the characteristic write was refused");
    } else {
        logFailedWrite(*link, command, "no Bluetooth LE writer");
    }
    clock_.pause(kAfterBle);
    return result;
}

void CommandSender::sendFramed(LinkKind link, const CommandBuffer& command) {
    const bool wired = link == LinkKind::Wired;
    WiredWrite usb = wired ? wiredWrite() : WiredWrite{};
    // The handle is loaded once, so both chunks of a macro block use the same one.
    HidHandle handle;
    if (!wired)
        handle =
            link == LinkKind::Wireless4K ? state_.configHandle4K.load() : state_.configHandle4KAlt.load();

    auto deliver = [&](const std::vector<uint8_t>& frame) {
        if (wired) {
            if (!usb)
                logFailedWrite(link, command, "the driver library is not loaded");
            else if (usb(frame.data(), kWiredWriteLength) < 0)
                logFailedWrite(link, command, "WriteUSB returned -1");
        } else if (!handle) {
            logFailedWrite(link, command, "no open configuration interface");
        } else if (handle->write(frame.data(), kFramedWriteLength) < 0) {
            logFailedWrite(link, command, reasonText(handle->error()));
        }
    };

    auto frames = framedReports(command);
    if (command.code() == kMacroBlockCode) {
        for (const auto& chunk : frames) {
            deliver(chunk);
            clock_.pause(kBetweenChunks);
        }
    } else {
        // A command too long for one frame would lose its checksum; it is not written at all.
        for (const auto& frame : frames)
            deliver(frame);
    }
    // These pauses follow failed writes too. A macro block takes 2 x 200 + 1000 + 500 = 1900 ms in
    // pauses, an ordinary command 1500 ms.
    clock_.pause(kAfterFrame1);
    clock_.pause(kAfterFrame2);
}

void CommandSender::sendFeature(const CommandBuffer& command) {
    HidHandle handle = state_.configHandle2G4.load();
    auto reports = featureReports(command);
    const bool block = command.code() == kMacroBlockCode;
    // Cleared before the first try, so an acknowledgement left over from an earlier command does
    // not end this one.
    state_.ackReceived.store(0);
    for (int attempt = 0; attempt < kFeatureTries; ++attempt) {
        // Checked only between tries: an acknowledgement that arrives during a macro block still
        // lets its remaining reports go out. One try of a block pauses 3 x 1000 ms, one of an
        // ordinary command 500 ms.
        if (state_.ackReceived.load() == 1) break;
        for (const auto& report : reports) {
            if (!report.empty()) {
                if (!handle)
                    logFailedWrite(LinkKind::Wireless2G4, command, "no open configuration interface");
                else if (handle->sendFeatureReport(report.data(), report.size()) < 0)
                    logFailedWrite(LinkKind::Wireless2G4, command, reasonText(handle->error()));
            }
            debugLine("2.4 GHz send of 0x%02x, try %d", unsigned(command.code()), attempt + 1);
            clock_.pause(block ? kFeatureBlockReport : kFeatureTry);
        }
    }
    // Runs after an acknowledgement as well as after the last try.
    clock_.pause(kAfterFeature);
}

} // namespace velkaro
