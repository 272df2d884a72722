// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/mouse_wire_format.h"

#include <cstdio>

namespace velkaro::simwire {

namespace {

// Checks raw command and report bytes against fixed tables. commandFault takes a whole command:
// its code picks a Shape, then the length, the length byte, the checksum and the fixed bytes are
// tested in that order. Framed reports and block parts have separate entry points, which test the
// wrapping and leave the command inside to another call. Nothing here keeps state between calls.
// The inner helpers index without bounds checks, so each entry point settles the length before it
// calls them.
struct Shape {
    uint8_t code;
    size_t length;
    size_t sumFirst; // 0: no command checksum
    size_t sumEnd;   // the checksum sits at sumEnd, sumEnd + 1
};

// Code, length and command checksum of every command, as the device's command table gives them.
constexpr Shape kShapes[] = {
    {0x0C, 10, 0, 0}, {0x04, 56, 3, 50}, {0x05, 15, 3, 11},   {0x06, 9, 0, 0},
    {0x07, 8, 0, 0},  {0x08, 59, 3, 57}, {0x09, 111, 3, 109},
};

const Shape* shapeOf(uint8_t code) {
    for (const Shape& s : kShapes)
        if (s.code == code) return &s;
    return nullptr;
}

std::string hex(unsigned v) {
    char buf[8];
    // The mask keeps the output at two digits: sumAt passes a whole 16-bit sum to print its low
    // byte, so 0x1234 gives "34".
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFFu);
    return buf;
}

std::string byteIs(const uint8_t* b, size_t at, uint8_t want) {
    if (b[at] == want) return {};
    return "byte " + std::to_string(at) + " is " + hex(b[at]) + ", not " + hex(want);
}

std::string zerosFrom(const uint8_t* b, size_t first, size_t end, const char* what) {
    for (size_t i = first; i < end; ++i)
        if (b[i] != 0)
            return std::string(what) + ": byte " + std::to_string(i) + " is " + hex(b[i]) + ", not 00";
    return {};
}

// The checksum sits directly behind the bytes it covers, so end is both the limit of the sum and
// the place of its high byte.
std::string sumAt(const uint8_t* b, size_t first, size_t end, const char* what) {
    if (sumStoredAt(b, first, end, end)) return {};
    const uint16_t want = byteSum(b, first, end);
    return std::string(what) + " at bytes " + std::to_string(end) + ", " + std::to_string(end + 1) + " is " +
           hex(b[end]) + " " + hex(b[end + 1]) + ", not " + hex(want >> 8) + " " + hex(want);
}

// Every byte of a command the device's layout fixes, by code.
std::string fixedBytesFault(const uint8_t* c) {
    std::string f;
    // Once f holds a fault, later checks leave it alone, so the order of the calls in a case
    // decides which fault is reported.
    auto check = [&](size_t at, uint8_t want) {
        if (f.empty()) f = byteIs(c, at, want);
    };
    switch (c[0]) {
    case 0x0C: {
        const uint8_t fixed[] = {0x0C, 0x0A, 0x01, 0xFE, 0x01, 0xFE, 0x00, 0x00, 0x00, 0x00};
        for (size_t i = 0; i < sizeof fixed; ++i)
            check(i, fixed[i]);
        break;
    }
    case 0x04:
        check(2, 0x01);
        check(49, 0x01);
        if (f.empty()) f = zerosFrom(c, 52, 56, "after the command checksum");
        break;
    case 0x05:
        check(2, 0x01);
        // The effect number occupies the high nibble: effect 3 is sent as 0x30, and 0x31 is
        // refused.
        if (f.empty() && (c[3] & 0x0F) != 0) f = "byte 3 (effect << 4) is " + hex(c[3]) + ": low nibble set";
        if (f.empty()) f = zerosFrom(c, 13, 15, "after the command checksum");
        break;
    case 0x06: {
        check(2, 0x01);
        // The rate code is followed by its complement: 0x20 needs 0xDF here. The cast drops the
        // high bits that ~ sets after promotion to int.
        check(4, uint8_t(~c[3]));
        bool known = false;
        for (uint8_t code : kPollingCodes)
            known = known || code == c[3];
        if (f.empty() && !known) f = "byte 3 is " + hex(c[3]) + ", no polling-rate code";
        if (f.empty()) f = zerosFrom(c, 5, 9, "polling-rate command");
        break;
    }
    case 0x07:
        check(3, uint8_t(~c[2]));
        check(4, 0x00);
        check(5, 0xFF);
        check(6, 0x00);
        check(7, 0x00);
        break;
    case 0x08:
        check(2, 0x01);
        break;
    case 0x09: {
        // Buttons count from 1, so 0 is refused as well as anything above 18.
        if (c[2] < 1 || c[2] > 18) return "byte 2 is " + hex(c[2]) + ", no button number";
        check(5, c[4]);
        check(6, c[4]);
        if (f.empty() && c[7] == 0) f = "byte 7 (loop count) is 00";
        // The pairs the block has room for; byte 8 may count more.
        const size_t carried = c[8] < 50 ? c[8] : 50;
        // Pairs start at byte 9 and the checksum at byte 109, which leaves room for 50 pairs of
        // two bytes. With a count of 3, bytes 15 to 108 must be zero; with 50 or more the range is
        // empty and nothing is tested.
        if (f.empty()) f = zerosFrom(c, 9 + 2 * carried, 109, "after the step pairs");
        break;
    }
    default:
        break;
    }
    return f;
}

} // namespace

uint16_t byteSum(const uint8_t* bytes, size_t first, size_t end) {
    unsigned sum = 0;
    for (size_t i = first; i < end; ++i)
        sum = (sum + bytes[i]) & 0xFFFFu;
    return uint16_t(sum);
}

bool sumStoredAt(const uint8_t* bytes, size_t first, size_t end, size_t at) {
    const uint16_t sum = byteSum(bytes, first, end);
    return bytes[at] == (sum >> 8) && bytes[at + 1] == (sum & 0xFF);
}

size_t commandLength(uint8_t code) {
    const Shape* s = shapeOf(code);
    return s ? s->length : 0;
}

std::string commandFault(const uint8_t* c, size_t length) {
    if (c == nullptr || length < 2) return "no command";
    const Shape* s = shapeOf(c[0]);
    if (!s) return "unknown command code " + hex(c[0]);
    if (length != s->length)
        return "command " + hex(c[0]) + " is " + std::to_string(length) + " bytes, not " +
               std::to_string(s->length);
    // The command repeats its own length in byte 1. The longest in the table is 111, so the cast
    // to one byte loses nothing.
    if (c[1] != s->length) return "command " + hex(c[0]) + ": " + byteIs(c, 1, uint8_t(s->length));
    // Tested before the fixed bytes, so a byte altered inside the summed range without a new sum
    // is reported as a checksum fault, not by its position.
    if (s->sumFirst != 0) {
        std::string f = sumAt(c, s->sumFirst, s->sumEnd, "command checksum");
        if (!f.empty()) return "command " + hex(c[0]) + ": " + f;
    }
    std::string f = fixedBytesFault(c);
    return f.empty() ? f : "command " + hex(c[0]) + ": " + f;
}

std::string frameFault(const uint8_t* r, size_t length) {
    if (r == nullptr) return "no report";
    if (length != kHidWriteLength && length != kDriverWriteLength)
        return "framed report of " + std::to_string(length) + " bytes, not " +
               std::to_string(kHidWriteLength) + " (hid_write) or " + std::to_string(kDriverWriteLength) +
               " (the driver library)";
    if (r[0] != kOutputReportId) return "report id " + hex(r[0]) + ", not " + hex(kOutputReportId);
    const size_t frameLength = r[1];
    // The header, at least a code and a length, and the checksum; the checksum inside the report.
    if (frameLength < kFrameHeader + 2 + 2 || frameLength > length)
        return "length byte " + hex(r[1]) + " does not fit a " + std::to_string(length) + "-byte report";
    // The length byte counts the checksum too, so the sum stops two bytes earlier. With 0x40 in a
    // 65-byte report it covers bytes 0 to 61, is stored at 62 and 63, and byte 64 must be zero.
    // The minimum tested above keeps the subtraction from wrapping.
    std::string f = sumAt(r, 0, frameLength - 2, "frame checksum");
    if (f.empty()) f = zerosFrom(r, frameLength, length, "after the frame checksum");
    return f;
}

// Reads up to byte 3 without a length, so the report must have passed frameFault. The first chunk
// and an ordinary command both have 0 in byte 2; the command code in byte 3 tells them apart.
int framedChunkIndex(const uint8_t* r) {
    if (r[2] == 0x01) return 1;
    if (r[2] == 0x00 && r[3] == kBlockCode) return 0;
    return -1;
}

std::string featureBlockPartFault(const uint8_t* r, size_t length) {
    if (r == nullptr) return "no report";
    if (length != kFeatureBlockReportLength)
        return "block report of " + std::to_string(length) + " bytes, not " +
               std::to_string(kFeatureBlockReportLength);
    if (r[0] != kBlockCode) return "report id " + hex(r[0]) + ", not " + hex(kBlockCode);
    // Must come before the table lookup, as the part number arrives in the report and is used as
    // an index.
    if (r[3] >= kFeatureBlockParts.size()) return "block part " + hex(r[3]);
    const FeatureBlockPart& part = kFeatureBlockParts[r[3]];
    if (r[1] != part.lengthByte)
        return "block part " + std::to_string(r[3]) + ": " + byteIs(r, 1, part.lengthByte);
    // The first two parts fill the report (4 + 60 = 64), so their range is empty. The last carries
    // 8 data bytes, so bytes 12 to 63 must be zero.
    return zerosFrom(r, kFeatureBlockHeader + part.dataCount, length, "after the block data");
}

std::string hexBytes(const uint8_t* bytes, size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) {
        if (i) line.push_back(' ');
        line += hex(bytes[i]);
    }
    return line;
}

} // namespace velkaro::simwire
