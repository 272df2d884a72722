// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the mouse accepts on the wire, stated on its own from the device's tables and not from the
// program's framing code: the simulated mouse exists to check that code, so it shares none of it.
// Every check names the first thing it finds wrong; an empty text means the bytes are sound.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velkaro::simwire {

// Framed output reports (the 4K receiver's configuration interface, and the cable).
inline constexpr uint8_t kOutputReportId = 0x04;
inline constexpr size_t kHidWriteLength = 65;    // hid_write: the report id, then 64 report bytes
inline constexpr size_t kDriverWriteLength = 64; // the driver library's WriteUSB
inline constexpr size_t kFrameHeader = 3;        // report id, length byte, chunk index or zero

// The polling-rate codes of command 0x06, in the order of the rates' index (0 to 6).
inline constexpr uint8_t kPollingCodes[] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x40};

// The first byte of every status report the mouse sends, after the report id where there is one.
inline constexpr uint8_t kStatusMarker = 0x91;

// The macro block: the one command cut into several reports.
inline constexpr uint8_t kBlockCode = 0x09;
inline constexpr size_t kBlockLength = 111;

// The two framed chunks of a block, each delivered as a whole report.
struct FramedChunk {
    uint8_t lengthByte; // bytes up to and including the chunk's checksum
    uint8_t index;      // byte 2
    size_t commandFirst;
    size_t commandCount;
};
inline constexpr std::array<FramedChunk, 2> kFramedChunks = {{{0x40, 0, 0, 59}, {0x39, 1, 59, 52}}};

// The three 2.4 GHz feature reports of a block, 64 bytes each: id 0x09, length byte, the button,
// the part, then data taken from the zero-filled command area starting at areaFirst.
inline constexpr size_t kFeatureBlockReportLength = 64;
inline constexpr size_t kFeatureBlockHeader = 4;
struct FeatureBlockPart {
    uint8_t lengthByte; // the four header bytes and the data bytes
    size_t areaFirst;
    size_t dataCount;
};
inline constexpr std::array<FeatureBlockPart, 3> kFeatureBlockParts = {
    {{0x40, 3, 60}, {0x40, 63, 60}, {0x0C, 123, 8}}};
inline constexpr size_t kFeatureBlockArea = 131; // area bytes 0 .. 130; bytes past the command are zero

// Sum of bytes[first .. end-1], each unsigned, kept to 16 bits.
uint16_t byteSum(const uint8_t* bytes, size_t first, size_t end);
// Whether bytes[at] (high) and bytes[at + 1] (low) hold byteSum(bytes, first, end).
bool sumStoredAt(const uint8_t* bytes, size_t first, size_t end, size_t at);

// The length of the command with this code, 0 for a code the mouse does not know.
size_t commandLength(uint8_t code);

// A whole command, exactly `length` bytes: its length, its fixed bytes, its checksum and the zeros
// the device's tables leave in it.
std::string commandFault(const uint8_t* command, size_t length);

// One framed output report of `length` bytes (kHidWriteLength or kDriverWriteLength): header,
// frame checksum and the zero padding after it. What it carries is not looked at here.
std::string frameFault(const uint8_t* report, size_t length);
// Whether a sound frame is a chunk of a block, and which.
int framedChunkIndex(const uint8_t* report); // -1 for an ordinary command

// One 2.4 GHz block report: its header and, for the last part, the zeros after its data.
std::string featureBlockPartFault(const uint8_t* report, size_t length);

std::string hexBytes(const uint8_t* bytes, size_t length);

} // namespace velkaro::simwire
