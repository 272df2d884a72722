// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/config_commands.h"

#include "buttons/button_function_catalog.h"
#include "protocol/command_sender.h"

#include <algorithm>

namespace velkaro {

namespace {

// Low byte of a field, taken without signed overflow whatever the file held.
uint8_t low(int64_t v) {
    return uint8_t(uint64_t(v) & 0xFF);
}

// Only the low byte of the length is written, which loses nothing as the longest command is 111
// bytes. The rest of the area is already zero, so the builders skip bytes that stay zero.
CommandBuffer start(uint8_t code, size_t length) {
    CommandBuffer c;
    c.length = length;
    c.bytes[0] = code;
    c.bytes[1] = uint8_t(length);
    return c;
}

// The position is the profile's polling rate index, and both conversions below read this table.
// Keep the codes distinct, or the reverse lookup would return the first of two equal ones.
constexpr uint8_t kPollingCodes[] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x40};

} // namespace

uint8_t pollingRateDeviceCode(int32_t pollingRate) {
    if (pollingRate < 0 || pollingRate >= int32_t(std::size(kPollingCodes))) return 0x02;
    return kPollingCodes[pollingRate];
}

// Compares all 16 bits, so 0x0120 does not match 0x20.
std::optional<int32_t> pollingRateFromDeviceCode(uint16_t code) {
    for (size_t i = 0; i < std::size(kPollingCodes); ++i)
        if (kPollingCodes[i] == code) return int32_t(i);
    return std::nullopt;
}

CommandBuffer buildResetCommand() {
    CommandBuffer c = start(kResetCode, kResetLength);
    c.bytes[2] = 0x01;
    c.bytes[3] = 0xFE;
    c.bytes[4] = 0x01;
    c.bytes[5] = 0xFE;
    return c;
}

CommandBuffer buildDpiSensorCommand(const ProfileRecord& p) {
    CommandBuffer c = start(kDpiSensorCode, kDpiSensorLength);
    auto& b = c.bytes;
    b[2] = 0x01;
    b[3] = low(p.liftOffDistance);
    b[4] = low(p.rippleControl);
    // Bit i stands for stage i, and only a stored 1 counts as enabled: stages 0 and 2 give 0x05.
    uint8_t mask = 0;
    for (int i = 0; i < kDpiStages; ++i)
        if (p.dpiStageEnabled[i] == 1) mask = uint8_t(mask | (1u << i));
    b[5] = mask;
    b[6] = low(p.angleSnap);
    b[7] = low(p.motionSync);
    for (int i = 0; i < kDpiStages; ++i) {
        // The wire carries the value less one, split into low and high byte: 800 becomes 799 =
        // 0x031F, sent as 0x1F and 0x03. A stored 0 would become -1 and go out as 0xFFFF, so it is
        // skipped and leaves zeros.
        const int64_t v = int64_t(p.dpiValue[i]) - 1;
        if (v < 0) continue;
        b[size_t(8 + i)] = low(v);
        b[size_t(16 + i)] = low(v >> 8);
    }
    b[24] = low(int64_t(p.dpiStage) + 1);
    for (int i = 0; i < kDpiStages; ++i) {
        b[size_t(25 + 3 * i)] = p.dpiColor[i].r;
        b[size_t(26 + 3 * i)] = p.dpiColor[i].g;
        b[size_t(27 + 3 * i)] = p.dpiColor[i].b;
    }
    b[49] = 0x01;
    // Must follow every write to bytes 3 to 49, which the sum covers; the header bytes 0 to 2 stay
    // out of it.
    storeCommandSum(b.data(), 3, 50, 50);
    return c;
}

CommandBuffer buildLightingCommand(const ProfileRecord& p) {
    CommandBuffer c = start(kLightingCode, kLightingLength);
    auto& b = c.bytes;
    b[2] = 0x01;
    b[3] = low(int64_t(p.lightingMode) << 4);
    // The sleep timer is split over two bytes, and the speed is inverted. Timer 0x25 with speed 3
    // gives 0x20 | 6 = 0x26 here and 0x50 plus the brightness in byte 5. Speeds 0 to 9 stay inside
    // the low nibble.
    b[4] = uint8_t((low(p.sleepTimer) & 0xF0) | low(9 - int64_t(p.lightSpeed)));
    const uint8_t brightness = (p.lightingMode == 1 || p.lightingMode == 9) ? low(p.lightBrightness) : 8;
    b[5] = uint8_t(low(int64_t(p.sleepTimer) << 4) | brightness);
    b[6] = p.lightColor.r;
    b[7] = p.lightColor.g;
    b[8] = p.lightColor.b;
    b[9] = low(p.lightOffTimer);
    b[10] = low(p.keyDebounce);
    storeCommandSum(b.data(), 3, 11, 11);
    return c;
}

CommandBuffer buildPollingRateCommand(const ProfileRecord& p) {
    CommandBuffer c = start(kPollingCode, kPollingLength);
    const uint8_t code = pollingRateDeviceCode(p.pollingRate);
    c.bytes[2] = 0x01;
    c.bytes[3] = code;
    // The complement takes the place of a sum here: code 0x02 is followed by 0xFD.
    c.bytes[4] = uint8_t(~code);
    return c;
}

CommandBuffer buildWakeupCommand(const ProfileRecord& p) {
    CommandBuffer c = start(kWakeupCode, kWakeupLength);
    const uint8_t w = low(p.wakeup);
    c.bytes[2] = w;
    c.bytes[3] = uint8_t(~w);
    c.bytes[5] = 0xFF;
    return c;
}

CommandBuffer buildButtonCommand(const ProfileRecord& p) {
    CommandBuffer c = start(kButtonsCode, kButtonsLength);
    c.bytes[2] = 0x01;
    for (int k = 0; k < kButtonCount; ++k) {
        const auto wire = buttonWireBytes(p.buttons[k], k);
        for (size_t i = 0; i < 3; ++i)
            c.bytes[size_t(3 + 3 * k) + i] = wire[i];
    }
    storeCommandSum(c.bytes.data(), 3, 57, 57);
    return c;
}

CommandBuffer buildMacroCommand(const ProfileRecord& p, int buttonNumber) {
    CommandBuffer c = start(kMacroCode, kMacroLength);
    // A number outside the range yields a command with only code and length filled in, without a
    // sum.
    if (buttonNumber < 1 || buttonNumber > kButtonCount) return c;
    const ButtonAssignment& button = p.buttons[buttonNumber - 1];
    auto& b = c.bytes;
    b[2] = uint8_t(buttonNumber);
    b[3] = low(button.macroRepeatMode);
    b[4] = b[5] = b[6] = button.macroSpareByte;
    const uint8_t loops = low(button.macroLoopCount);
    // A count whose low byte is 0, such as 0 or 256, is sent as one loop.
    b[7] = loops == 0 ? 1 : loops;

    int pairs = 0;
    const int steps = storedStepCount(button);
    for (int s = 0; s < steps; ++s) {
        const MacroEvent& e = button.macroEvents[s];
        const uint8_t flag = e.action == 1 ? 0x01 : 0x81;
        const unsigned d = e.delay;
        const int need = d <= 127 ? 1 : 2;
        // Stops instead of skipping, so a shorter later step never moves up into the place of one
        // left out. The last pair ends at byte 108, just before the sum.
        if (pairs + need > kMaxMacroPairs) break;
        const size_t at = size_t(9 + 2 * pairs);
        if (d <= 127) {
            b[at] = uint8_t(flag | std::max(d, 2u));
            b[at + 1] = e.key;
        } else {
            // A long delay takes a second pair for its hundreds: 250 with action 1 gives 0x01 | 50
            // = 0x33, the key, 2 and 0x03.
            b[at] = uint8_t(flag | std::max(d % 100, 2u));
            b[at + 1] = e.key;
            b[at + 2] = low(d / 100);
            b[at + 3] = 0x03;
        }
        pairs += need;
    }
    b[8] = uint8_t(pairs);
    storeCommandSum(b.data(), 3, 109, 109);
    return c;
}

} // namespace velkaro
