// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_mouse.h"

#include "sim/mouse_wire_format.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace velkaro {

namespace {

// Checks each incoming report, puts block commands back together, decodes whole commands into one
// settings structure and answers with a receipt listing the faults raised. Reports enter through
// take, which holds the mutex and picks the framed, feature-report or bare-command path; whole
// commands from all three meet in commandLocked. Half-received blocks stay in member buffers
// between calls, so the order of reports matters. Methods ending in Locked count on the caller
// holding the mutex, which is not recursive, so they must not call the public getters. The
// constant here caps the faults kept for reading back; the running total is not capped.
constexpr size_t kKeptFaults = 64;

// The casts to int matter: a uint8_t streamed as it is would come out as a character, not a
// number.
void jsonRgb(std::ostringstream& out, const SimRgb& c) {
    out << "[" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "]";
}

// Copies the bytes, so the fault outlives the caller's buffer. A null pointer gives a fault with
// no bytes.
SimFault fault(SimWriteForm form, std::string reason, const uint8_t* bytes, size_t length) {
    SimFault f{form, std::move(reason), {}};
    if (bytes) f.bytes.assign(bytes, bytes + length);
    return f;
}

} // namespace

const char* simWriteFormName(SimWriteForm form) {
    switch (form) {
    case SimWriteForm::HidWrite:
        return "hid_write";
    case SimWriteForm::DriverWrite:
        return "driver write";
    case SimWriteForm::FeatureReport:
        return "feature report";
    case SimWriteForm::BleWrite:
        return "Bluetooth LE write";
    }
    // Reached only by a value outside the enum.
    return "write";
}

std::string SimFault::describe() const {
    return std::string(simWriteFormName(form)) + " refused: " + reason + ": " +
           simwire::hexBytes(bytes.data(), bytes.size());
}

// The index is the code's position in the wire table, so the order of that table is part of the
// contract with pollingCodeOfIndex.
int SimulatedMouse::pollingIndexOfCode(uint8_t code) {
    for (size_t i = 0; i < std::size(simwire::kPollingCodes); ++i)
        if (simwire::kPollingCodes[i] == code) return int(i);
    return -1;
}

uint8_t SimulatedMouse::pollingCodeOfIndex(int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // Any index outside the table falls back to code 0x02.
    if (index < 0 || size_t(index) >= std::size(simwire::kPollingCodes)) return 0x02;
    return simwire::kPollingCodes[index];
}

SimulatedMouse::SimulatedMouse() {
    // A mouse fresh from the factory: four stages on, 1000 Hz.
    const int values[8] = {8, 16, 32, 64, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // Values count 50-DPI steps, so 8, 16, 32 and 64 stand for 400, 800, 1600 and 3200 DPI.
        settings_.dpiValue[i] = values[i];
        settings_.dpiEnabled[i] = i < 4;
    }
    // Stages are 0-based, so this selects the second one, 800 DPI.
    settings_.dpiStage = 1;
    settings_.lightingMode = 1;
    settings_.lightBrightness = 5;
    settings_.lightSpeed = 3;
    settings_.pollingCode = 0x04;
}

SimMouseSettings SimulatedMouse::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

SimMouseStats SimulatedMouse::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void SimulatedMouse::setBattery(int level, bool charging) {
    std::lock_guard lock(mutex_);
    settings_.batteryLevel = std::clamp(level, 0, 100);
    settings_.charging = charging;
}

int SimulatedMouse::pressDpiButton() {
    std::lock_guard lock(mutex_);
    // Searches upward from the current stage and wraps. With stages 0 to 3 on and stage 3 current,
    // steps 1 to 4 try 4, 5, 6 and 7, and step 5 lands on 0. Step 8 comes back to the current
    // stage, so a lone enabled stage stays selected, and with none enabled nothing changes.
    for (int step = 1; step <= 8; ++step) {
        int next = (settings_.dpiStage + step) % 8;
        if (settings_.dpiEnabled[next]) {
            settings_.dpiStage = next;
            break;
        }
    }
    return settings_.dpiStage;
}

// The code is stored as given; one that is not in the wire table shows up as pollingRate -1 in the
// JSON.
void SimulatedMouse::setPollingCodeOnDevice(uint8_t code) {
    std::lock_guard lock(mutex_);
    settings_.pollingCode = code;
}

void SimulatedMouse::setLightingModeOnDevice(int mode) {
    std::lock_guard lock(mutex_);
    settings_.lightingMode = mode;
}

void SimulatedMouse::setFaultHandler(FaultHandler handler) {
    std::lock_guard lock(mutex_);
    faultHandler_ = std::move(handler);
}

std::vector<SimFault> SimulatedMouse::faults() const {
    std::lock_guard lock(mutex_);
    // Copies the deque into a vector while the lock is held, so the caller's list is unaffected by
    // later faults.
    return {faults_.begin(), faults_.end()};
}

size_t SimulatedMouse::faultCount() const {
    std::lock_guard lock(mutex_);
    return faultCount_;
}

// Only sound commands get here: commandFault found nothing wrong.
void SimulatedMouse::applyCommandLocked(const uint8_t* c) {
    SimMouseSettings& s = settings_;
    switch (c[0]) {
    case 0x0C:
        // The marker changes no setting; it is counted here and again as an accepted command
        // below.
        ++stats_.fullApplyMarkers;
        break;
    case 0x04:
        s.liftOffDistance = c[3];
        s.rippleControl = c[4];
        s.angleSnap = c[6];
        s.motionSync = c[7];
        for (int i = 0; i < 8; ++i) {
            // One bit per stage, lowest bit first: 0x0F turns on stages 0 to 3 and turns off 4 to
            // 7.
            s.dpiEnabled[i] = (c[5] >> i) & 1;
            // Low bytes of all eight stages come first, then the high bytes, and the wire holds
            // the value less one. Low 0x1F with high 0x01 gives 0x11F = 287, stored as 288.
            s.dpiValue[i] = (c[8 + i] | (c[16 + i] << 8)) + 1;
            s.dpiColor[i] = {c[25 + 3 * i], c[26 + 3 * i], c[27 + 3 * i]};
        }
        // The wire counts stages from 1, so 2 becomes stage 1 here. A number outside 1 to 8 keeps
        // the current stage.
        s.dpiStage = c[24] >= 1 && c[24] <= 8 ? c[24] - 1 : s.dpiStage;
        break;
    case 0x05:
        s.lightingMode = c[3] >> 4;
        // Speed travels inverted in the low nibble: a wire value of 6 is stored as 3.
        s.lightSpeed = 9 - (c[4] & 0x0F);
        // The timer is split over two bytes, its high nibble in byte 4 and its low nibble in the
        // top of byte 5. With 0x36 and 0x25 it is 0x30 | 0x02 = 0x32, or 50, while the leftover
        // nibbles give speed 3 and brightness 5.
        s.sleepTimer = (c[4] & 0xF0) | (c[5] >> 4);
        s.lightBrightness = c[5] & 0x0F;
        s.lightColor = {c[6], c[7], c[8]};
        s.lightOffTimer = c[9];
        s.keyDebounce = c[10];
        break;
    case 0x06:
        s.pollingCode = c[3];
        break;
    case 0x07:
        s.wakeup = c[2];
        break;
    case 0x08:
        for (int k = 0; k < 18; ++k)
            s.buttons[k] = {c[3 + 3 * k], c[4 + 3 * k], c[5 + 3 * k]};
        break;
    case 0x09: {
        SimMacro m;
        m.repeatMode = c[3];
        m.spareByte = c[4];
        m.loopCount = c[7];
        m.pairCount = c[8];
        // The count as sent is kept in pairCount, but at most 50 pairs are read, which keeps the
        // reads within bytes 9 to 108. A count of 60 therefore leaves pairCount 60 with 50 pairs.
        for (int p = 0; p < std::min<int>(c[8], 50); ++p)
            m.pairs.push_back({c[9 + 2 * p], c[10 + 2 * p]});
        // The wire numbers buttons from 1 and the array from 0. The whole macro is replaced, so no
        // steps of the previous one remain.
        s.macros[c[2] - 1] = std::move(m);
        break;
    }
    default:
        return;
    }
    // The default case returns before this, so only the codes handled above are counted.
    ++stats_.acceptedCommands;
}

// Checks before applying, so a refused command leaves the settings untouched. The fault carries
// the report as it arrived, which for a block is just its last part, not the assembled command.
SimReceipt::Kind SimulatedMouse::commandLocked(SimWriteForm form, const uint8_t* c, size_t length,
                                               const uint8_t* report, size_t reportLength,
                                               std::vector<SimFault>& raised) {
    std::string f = simwire::commandFault(c, length);
    if (!f.empty()) {
        raised.push_back(fault(form, std::move(f), report, reportLength));
        return SimReceipt::Kind::Refused;
    }
    applyCommandLocked(c);
    return SimReceipt::Kind::Completed;
}

// Half a block followed by anything but its other half: the half is lost, which the program never
// means to happen.
void SimulatedMouse::abandonBlocksLocked(SimWriteForm form, std::vector<SimFault>& raised) {
    // Both kinds of block are looked at, whichever path calls, so one report can raise two faults.
    // The form recorded is that of the interrupting report, while the bytes are those of the
    // abandoned block.
    if (framedBlockStarted_) {
        raised.push_back(
            fault(form, "a block's first chunk was not followed by its second", framedBlock_.data(), 59));
        framedBlockStarted_ = false;
    }
    if (featureBlockNext_ != 0) {
        // The counter names the part expected next, so the last one received is one less: with 2
        // expected, the message says the pass ended after part 1.
        raised.push_back(fault(form, "a block pass ended after part " + std::to_string(featureBlockNext_ - 1),
                               featureBlock_.data(), featureBlock_.size()));
        featureBlockNext_ = 0;
    }
}

SimReceipt::Kind SimulatedMouse::framedLocked(SimWriteForm form, const uint8_t* r, size_t length,
                                              std::vector<SimFault>& raised) {
    auto refuse = [&](std::string reason) {
        raised.push_back(fault(form, std::move(reason), r, length));
        return SimReceipt::Kind::Refused;
    };
    const size_t want =
        form == SimWriteForm::DriverWrite ? simwire::kDriverWriteLength : simwire::kHidWriteLength;
    // This check comes before any block is abandoned, so a report of the wrong length leaves a
    // half-received block waiting. A null report skips it and is left to frameFault.
    if (r != nullptr && length != want &&
        (form == SimWriteForm::HidWrite || form == SimWriteForm::DriverWrite))
        return refuse(std::string(simWriteFormName(form)) + " of " + std::to_string(length) + " bytes, not " +
                      std::to_string(want));
    std::string f = simwire::frameFault(r, length);
    if (!f.empty()) {
        abandonBlocksLocked(form, raised);
        return refuse(std::move(f));
    }
    const int chunk = simwire::framedChunkIndex(r);
    if (chunk == 1) {
        if (!framedBlockStarted_) return refuse("a block's second chunk without its first");
        // Cleared before the remaining checks, so a faulty second chunk also ends the block and
        // the sender must start again with the first.
        framedBlockStarted_ = false;
        const simwire::FramedChunk& c = simwire::kFramedChunks[1];
        if (r[1] != c.lengthByte) return refuse("second chunk: length byte is not 0x39");
        std::copy_n(r + simwire::kFrameHeader, c.commandCount, framedBlock_.begin() + c.commandFirst);
        return commandLocked(form, framedBlock_.data(), framedBlock_.size(), r, length, raised) ==
                       SimReceipt::Kind::Completed
                   ? SimReceipt::Kind::Completed
                   : SimReceipt::Kind::Refused;
    }
    // Only a second chunk may follow a first, so a new first chunk or a single-frame command gives
    // up the pending half.
    abandonBlocksLocked(form, raised);
    if (chunk == 0) {
        const simwire::FramedChunk& c = simwire::kFramedChunks[0];
        if (r[1] != c.lengthByte) return refuse("first chunk: length byte is not 0x40");
        // Zeroed so that nothing from an earlier block can show through in the new one.
        framedBlock_.fill(0);
        std::copy_n(r + simwire::kFrameHeader, c.commandCount, framedBlock_.begin() + c.commandFirst);
        framedBlockStarted_ = true;
        return SimReceipt::Kind::Part;
    }
    if (r[2] != 0x00) return refuse("byte 2 is neither 00 nor a chunk index");
    // The length byte counts the header, the command and the two checksum bytes.
    const size_t n = size_t(r[1]) - simwire::kFrameHeader - 2;
    // Block commands have to come as two chunks, even when the frame around this one is sound.
    if (r[3] == simwire::kBlockCode) return refuse("a block command in one frame");
    return commandLocked(form, r + simwire::kFrameHeader, n, r, length, raised);
}

SimReceipt::Kind SimulatedMouse::featureLocked(const uint8_t* r, size_t length,
                                               std::vector<SimFault>& raised) {
    constexpr SimWriteForm form = SimWriteForm::FeatureReport;
    auto refuse = [&](std::string reason) {
        raised.push_back(fault(form, std::move(reason), r, length));
        return SimReceipt::Kind::Refused;
    };
    // At least two bytes are needed before the report id can be examined; a shorter report leaves
    // any pending block as it was.
    if (r == nullptr || length < 2) return refuse("no report");
    if (r[0] != simwire::kBlockCode) {
        abandonBlocksLocked(form, raised);
        // The command goes bare: its code is the report id, its length the report's.
        return commandLocked(form, r, length, r, length, raised);
    }
    std::string f = simwire::featureBlockPartFault(r, length);
    if (!f.empty()) {
        abandonBlocksLocked(form, raised);
        return refuse(std::move(f));
    }
    const int part = r[3];
    // Part 0 restarts the block at any time; one already under way is first reported as abandoned.
    if (part == 0) {
        abandonBlocksLocked(form, raised);
        featureBlock_.fill(0);
        featureBlock_[0] = simwire::kBlockCode;
        featureBlock_[1] = uint8_t(simwire::kBlockLength); // bytes 0 and 1 do not travel
        // The button number is kept from part 0, so that the later parts can be checked against
        // it.
        featureBlock_[2] = r[2];
    } else if (part != featureBlockNext_) {
        // An out-of-order part drops the block with this single fault, not a second one for the
        // abandoned half. With no block under way 0 is expected, so a lone part 1 or 2 also ends
        // here.
        featureBlockNext_ = 0;
        return refuse("block part " + std::to_string(part) + " out of order");
    } else if (featureBlock_[2] != r[2]) {
        featureBlockNext_ = 0;
        return refuse("block part " + std::to_string(part) + " names another button");
    }
    const simwire::FeatureBlockPart& p = simwire::kFeatureBlockParts[size_t(part)];
    std::copy_n(r + simwire::kFeatureBlockHeader, p.dataCount, featureBlock_.begin() + p.areaFirst);
    if (part < 2) {
        featureBlockNext_ = part + 1;
        return SimReceipt::Kind::Part;
    }
    // Part 2 is the last. The block is closed before the final checks, so a refusal below leaves
    // nothing pending.
    featureBlockNext_ = 0;
    // The parts fill a 131-byte area that extends past the command, and whatever lies beyond the
    // command must be zero.
    for (size_t i = simwire::kBlockLength; i < featureBlock_.size(); ++i)
        if (featureBlock_[i] != 0)
            return refuse("block area byte " + std::to_string(i) + " after the command is not 00");
    return commandLocked(form, featureBlock_.data(), simwire::kBlockLength, r, length, raised) ==
                   SimReceipt::Kind::Completed
               ? SimReceipt::Kind::Completed
               : SimReceipt::Kind::Refused;
}

SimReceipt SimulatedMouse::take(SimWriteForm form, const uint8_t* bytes, size_t length) {
    SimReceipt receipt;
    FaultHandler handler;
    {
        std::lock_guard lock(mutex_);
        switch (form) {
        case SimWriteForm::HidWrite:
        case SimWriteForm::DriverWrite:
            receipt.kind = framedLocked(form, bytes, length, receipt.faults);
            break;
        case SimWriteForm::FeatureReport:
            receipt.kind = featureLocked(bytes, length, receipt.faults);
            break;
        case SimWriteForm::BleWrite:
            // A bare command touches neither block buffer, so a half-received block stays pending
            // across it.
            receipt.kind = commandLocked(form, bytes, length, bytes, length, receipt.faults);
            break;
        }
        if (receipt.kind == SimReceipt::Kind::Refused) ++stats_.rejectedFrames;
        // Faults and refused reports are counted apart. A first chunk that follows another first
        // chunk is accepted as a part yet raises a fault for the lost half, so faultCount_ rises
        // while rejectedFrames does not.
        for (const SimFault& f : receipt.faults) {
            faults_.push_back(f);
            if (faults_.size() > kKeptFaults) faults_.pop_front();
            ++faultCount_;
        }
        // The handler is copied under the lock and called after it, so a handler that calls back
        // into the mouse does not deadlock, and replacing it meanwhile cannot destroy the one
        // being run.
        handler = faultHandler_;
    }
    if (handler)
        for (const SimFault& f : receipt.faults)
            handler(f);
    return receipt;
}

bool SimulatedMouse::receiveHidWrite(const uint8_t* report, size_t length) {
    return take(SimWriteForm::HidWrite, report, length).taken();
}

bool SimulatedMouse::receiveDriverWrite(const uint8_t* report, size_t length) {
    return take(SimWriteForm::DriverWrite, report, length).taken();
}

bool SimulatedMouse::receiveFramedReport(const uint8_t* report, size_t length) {
    // The length alone picks the form. Anything but the driver length is treated as hid_write,
    // whose own length check then refuses a wrong size, such as 70 bytes.
    const SimWriteForm form =
        length == simwire::kDriverWriteLength ? SimWriteForm::DriverWrite : SimWriteForm::HidWrite;
    return take(form, report, length).taken();
}

bool SimulatedMouse::receiveFeatureReport(const uint8_t* report, size_t length) {
    // Stricter than taken(): the first two parts of a block return false although they were
    // accepted, since only a completed command is acknowledged.
    return take(SimWriteForm::FeatureReport, report, length).kind == SimReceipt::Kind::Completed;
}

bool SimulatedMouse::receiveCommand(const uint8_t* command, size_t length) {
    return take(SimWriteForm::BleWrite, command, length).taken();
}

std::string SimulatedMouse::settingsJson() const {
    // Works on a snapshot, so the lock is not held while formatting and all values belong to the
    // same moment.
    SimMouseSettings s = settings();
    std::ostringstream out;
    auto list = [&](const char* name, auto&& each, int count) {
        out << "  \"" << name << "\": [";
        for (int i = 0; i < count; ++i) {
            if (i) out << ",";
            each(i);
        }
        // Each list ends with a comma, so it cannot be the last member of the object; a plain
        // field has to close it.
        out << "],\n";
    };
    out << "{\n";
    list(
        "dpiValue", [&](int i) { out << s.dpiValue[i]; }, 8);
    list(
        "dpiEnabled", [&](int i) { out << (s.dpiEnabled[i] ? "true" : "false"); }, 8);
    list(
        "dpiColor", [&](int i) { jsonRgb(out, s.dpiColor[i]); }, 8);
    out << "  \"dpiStage\": " << s.dpiStage << ",\n";
    out << "  \"liftOffDistance\": " << s.liftOffDistance << ",\n";
    out << "  \"rippleControl\": " << s.rippleControl << ",\n";
    out << "  \"angleSnap\": " << s.angleSnap << ",\n";
    out << "  \"motionSync\": " << s.motionSync << ",\n";
    out << "  \"lightingMode\": " << s.lightingMode << ",\n";
    out << "  \"lightBrightness\": " << s.lightBrightness << ",\n";
    out << "  \"lightSpeed\": " << s.lightSpeed << ",\n";
    out << "  \"lightColor\": ";
    jsonRgb(out, s.lightColor);
    out << ",\n";
    out << "  \"sleepTimer\": " << s.sleepTimer << ",\n";
    out << "  \"lightOffTimer\": " << s.lightOffTimer << ",\n";
    out << "  \"keyDebounce\": " << s.keyDebounce << ",\n";
    out << "  \"pollingCode\": " << int(s.pollingCode) << ",\n";
    // The profile's index for the code on the line above, or -1 when the table does not hold that
    // code.
    out << "  \"pollingRate\": " << pollingIndexOfCode(s.pollingCode) << ",\n";
    out << "  \"wakeup\": " << s.wakeup << ",\n";
    list(
        "buttons",
        [&](int k) {
            out << "[" << int(s.buttons[k][0]) << "," << int(s.buttons[k][1]) << "," << int(s.buttons[k][2])
                << "]";
        },
        18);
    list(
        "macros",
        [&](int k) {
            const SimMacro& m = s.macros[k];
            out << "{\"repeatMode\":" << int(m.repeatMode) << ",\"loopCount\":" << int(m.loopCount)
                << ",\"pairCount\":" << int(m.pairCount) << ",\"pairs\":[";
            // Runs over the pairs actually held, which can be fewer than the pairCount printed
            // before them.
            for (size_t p = 0; p < m.pairs.size(); ++p)
                out << (p ? "," : "") << "[" << int(m.pairs[p][0]) << "," << int(m.pairs[p][1]) << "]";
            out << "]}";
        },
        18);
    out << "  \"batteryLevel\": " << s.batteryLevel << ",\n";
    // The last member, hence no comma; a field added after it needs one here.
    out << "  \"charging\": " << (s.charging ? "true" : "false") << "\n";
    out << "}\n";
    return out.str();
}

} // namespace velkaro
