#include "sim/simulated_mouse.h"

#include "protocol/command_sender.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace velkaro {

namespace {

struct CommandShape {
    uint8_t code;
    uint8_t length;
    int sumFirst; // -1: no command checksum
    int sumEnd;
};

constexpr CommandShape kShapes[] = {
    {0x0C, 10, -1, 0}, {0x04, 56, 3, 50}, {0x05, 15, 3, 11},   {0x06, 9, -1, 0},
    {0x07, 8, -1, 0},  {0x08, 59, 3, 57}, {0x09, 111, 3, 109},
};

const CommandShape* shapeOf(uint8_t code) {
    for (const auto& s : kShapes)
        if (s.code == code) return &s;
    return nullptr;
}

bool sumMatches(const uint8_t* bytes, size_t first, size_t end) {
    uint16_t sum = commandSum(bytes, first, end);
    return bytes[end] == uint8_t(sum >> 8) && bytes[end + 1] == uint8_t(sum & 0xFF);
}

constexpr std::pair<uint8_t, int> kPollingCodes[] = {{0x20, 0}, {0x10, 1}, {0x08, 2}, {0x04, 3},
                                                     {0x02, 4}, {0x01, 5}, {0x40, 6}};

void jsonRgb(std::ostringstream& out, const SimRgb& c) {
    out << "[" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "]";
}

} // namespace

int SimulatedMouse::pollingIndexOfCode(uint8_t code) {
    for (auto [c, i] : kPollingCodes)
        if (c == code) return i;
    return -1;
}

uint8_t SimulatedMouse::pollingCodeOfIndex(int index) {
    for (auto [c, i] : kPollingCodes)
        if (i == index) return c;
    return 0x02;
}

SimulatedMouse::SimulatedMouse() {
    // A mouse fresh from the factory: four stages on, 1000 Hz.
    const int values[8] = {8, 16, 32, 64, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        settings_.dpiValue[i] = values[i];
        settings_.dpiEnabled[i] = i < 4;
    }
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
    for (int step = 1; step <= 8; ++step) {
        int next = (settings_.dpiStage + step) % 8;
        if (settings_.dpiEnabled[next]) {
            settings_.dpiStage = next;
            break;
        }
    }
    return settings_.dpiStage;
}

void SimulatedMouse::setPollingCodeOnDevice(uint8_t code) {
    std::lock_guard lock(mutex_);
    settings_.pollingCode = code;
}

void SimulatedMouse::setLightingModeOnDevice(int mode) {
    std::lock_guard lock(mutex_);
    settings_.lightingMode = mode;
}

bool SimulatedMouse::applyCommandLocked(const uint8_t* c, size_t length) {
    const CommandShape* shape = length >= 2 ? shapeOf(c[0]) : nullptr;
    if (!shape || length < shape->length || c[1] != shape->length) return false;
    if (shape->sumFirst >= 0 && !sumMatches(c, size_t(shape->sumFirst), size_t(shape->sumEnd))) return false;
    SimMouseSettings& s = settings_;
    switch (c[0]) {
    case 0x0C:
        if (c[2] != 0x01 || c[3] != 0xFE || c[4] != 0x01 || c[5] != 0xFE) return false;
        ++stats_.fullApplyMarkers;
        break;
    case 0x04:
        if (c[2] != 0x01 || c[49] != 0x01) return false;
        s.liftOffDistance = c[3];
        s.rippleControl = c[4];
        s.angleSnap = c[6];
        s.motionSync = c[7];
        for (int i = 0; i < 8; ++i) {
            s.dpiEnabled[i] = (c[5] >> i) & 1;
            s.dpiValue[i] = (c[8 + i] | (c[16 + i] << 8)) + 1;
            s.dpiColor[i] = {c[25 + 3 * i], c[26 + 3 * i], c[27 + 3 * i]};
        }
        s.dpiStage = c[24] >= 1 && c[24] <= 8 ? c[24] - 1 : s.dpiStage;
        break;
    case 0x05:
        if (c[2] != 0x01) return false;
        s.lightingMode = c[3] >> 4;
        s.lightSpeed = 9 - (c[4] & 0x0F);
        s.sleepTimer = (c[4] & 0xF0) | (c[5] >> 4);
        s.lightBrightness = c[5] & 0x0F;
        s.lightColor = {c[6], c[7], c[8]};
        s.lightOffTimer = c[9];
        s.keyDebounce = c[10];
        break;
    case 0x06:
        if (c[2] != 0x01 || uint8_t(~c[3]) != c[4] || pollingIndexOfCode(c[3]) < 0) return false;
        s.pollingCode = c[3];
        break;
    case 0x07:
        if (uint8_t(~c[2]) != c[3] || c[5] != 0xFF) return false;
        s.wakeup = c[2];
        break;
    case 0x08:
        if (c[2] != 0x01) return false;
        for (int k = 0; k < 18; ++k)
            s.buttons[k] = {c[3 + 3 * k], c[4 + 3 * k], c[5 + 3 * k]};
        break;
    case 0x09: {
        int button = c[2];
        if (button < 1 || button > 18) return false;
        SimMacro m;
        m.repeatMode = c[3];
        m.spareByte = c[4];
        m.loopCount = c[7];
        m.pairCount = c[8];
        for (int p = 0; p < std::min<int>(c[8], 50); ++p)
            m.pairs.push_back({c[9 + 2 * p], c[10 + 2 * p]});
        s.macros[button - 1] = std::move(m);
        break;
    }
    default:
        return false;
    }
    ++stats_.acceptedCommands;
    return true;
}

bool SimulatedMouse::receiveFramedReport(const uint8_t* r, size_t length) {
    std::lock_guard lock(mutex_);
    auto reject = [&] {
        ++stats_.rejectedFrames;
        return false;
    };
    if (!r || (length != kFramedWriteLength && length != kWiredWriteLength) || r[0] != kFrameReportId)
        return reject();
    size_t frameLength = r[1];
    if (frameLength < 8 || frameLength > length || !sumMatches(r, 0, frameLength - 2)) return reject();
    if (r[2] == 0x00 && r[3] == kMacroBlockCode) {
        if (frameLength != 0x40) return reject();
        framedBlock_.fill(0);
        std::copy_n(r + 3, 59, framedBlock_.begin());
        framedBlockStarted_ = true;
        return true;
    }
    if (r[2] == 0x01) {
        if (frameLength != 0x39 || !framedBlockStarted_) return reject();
        std::copy_n(r + 3, 52, framedBlock_.begin() + 59);
        framedBlockStarted_ = false;
        return applyCommandLocked(framedBlock_.data(), framedBlock_.size()) || reject();
    }
    if (r[2] != 0x00) return reject();
    size_t n = frameLength - 5;
    if (r[4] != n) return reject();
    return applyCommandLocked(r + 3, n) || reject();
}

bool SimulatedMouse::receiveFeatureReport(const uint8_t* r, size_t length) {
    std::lock_guard lock(mutex_);
    auto reject = [&] {
        ++stats_.rejectedFrames;
        return false;
    };
    if (!r || length < 2) return reject();
    if (r[0] == kMacroBlockCode) {
        static constexpr uint8_t kLengths[3] = {0x40, 0x40, 0x0C};
        static constexpr size_t kData[3] = {60, 60, 8};
        if (length != kFeatureBlockLength || r[3] > 2 || r[1] != kLengths[r[3]]) return reject();
        int part = r[3];
        if (part == 0) {
            featureBlock_.fill(0);
            featureBlock_[0] = kMacroBlockCode;
            featureBlock_[1] = uint8_t(kMacroBlockLength);
            featureBlock_[2] = r[2];
        } else if (part != featureBlockNext_ || featureBlock_[2] != r[2]) {
            featureBlockNext_ = 0;
            return reject();
        }
        size_t at = 3 + 60 * size_t(part);
        std::copy_n(r + 4, kData[part], featureBlock_.begin() + at);
        featureBlockNext_ = part + 1;
        if (part < 2) return false;
        featureBlockNext_ = 0;
        return applyCommandLocked(featureBlock_.data(), kMacroBlockLength) || reject();
    }
    if (length != r[1]) return reject();
    return applyCommandLocked(r, length) || reject();
}

bool SimulatedMouse::receiveCommand(const uint8_t* command, size_t length) {
    std::lock_guard lock(mutex_);
    if (!command || length < 2 || length != command[1]) {
        ++stats_.rejectedFrames;
        return false;
    }
    if (applyCommandLocked(command, length)) return true;
    ++stats_.rejectedFrames;
    return false;
}

std::string SimulatedMouse::settingsJson() const {
    SimMouseSettings s = settings();
    std::ostringstream out;
    auto list = [&](const char* name, auto&& each, int count) {
        out << "  \"" << name << "\": [";
        for (int i = 0; i < count; ++i) {
            if (i) out << ",";
            each(i);
        }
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
            for (size_t p = 0; p < m.pairs.size(); ++p)
                out << (p ? "," : "") << "[" << int(m.pairs[p][0]) << "," << int(m.pairs[p][1]) << "]";
            out << "]}";
        },
        18);
    out << "  \"batteryLevel\": " << s.batteryLevel << ",\n";
    out << "  \"charging\": " << (s.charging ? "true" : "false") << "\n";
    out << "}\n";
    return out.str();
}

} // namespace velkaro
