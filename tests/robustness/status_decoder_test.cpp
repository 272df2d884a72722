// SPDX-License-Identifier: GPL-3.0-or-later
// Status reports of any bytes, on every link: what they may mean and what they may change.

#include "robustness_support.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"
#include "protocol/status_decoder.h"
#include "support/map_text_lookup.h"
#include "support/recording_ui_sink.h"

#include <thread>

namespace velkaro::robustness {
namespace {

// Drives the status decoder with generated, damaged and exhaustively listed reports on five links.
// The first tests call the pure decoding functions and check that each meaning stays in the ranges
// of its link. The later ones deliver reports to a decoder wired to a settings store, link flags
// and a recording UI sink, take copies of that state before and after, and compare them. The pure
// decoding of the same report serves there as the expectation for what the delivery may change.
// The last test delivers from several threads and compares the store once all have been joined.
constexpr LinkKind kLinks[] = {LinkKind::Wired, LinkKind::Wireless2G4, LinkKind::Wireless4K,
                               LinkKind::Wireless4KAlt, LinkKind::BluetoothLE};
// Used to build plausible reports. Other sub-types still occur through noise and flipped bytes,
// and the word test goes through all 256.
constexpr uint8_t kSubTypes[] = {0x10, 0x20, 0x40, 0x50, 0x60, 0x70, 0x80};

const char* linkName(LinkKind link) {
    switch (link) {
    case LinkKind::Wired:
        return "wired";
    case LinkKind::Wireless2G4:
        return "2.4 GHz";
    case LinkKind::Wireless4K:
        return "4K";
    case LinkKind::Wireless4KAlt:
        return "4K alternative";
    case LinkKind::BluetoothLE:
        return "Bluetooth LE";
    }
    // Reached only by a value that is none of the listed enumerators, which an enum variable can
    // hold.
    return "?";
}

// Where the marker sits in a report as it arrives on the link.
size_t markerIndex(LinkKind link) {
    // Bluetooth LE reports come without a leading id byte, so everything in them sits one place
    // earlier than on the other links.
    return link == LinkKind::BluetoothLE ? 0 : 1;
}

// Mostly well-formed reports (right id and marker, a listed sub-type, values near their ranges),
// some with a byte flipped, some pure noise; lengths 0 .. 100 with the short ones common.
Bytes statusReport(Random& random, LinkKind link) {
    // The two ranges overlap at 5 and 6. A quarter of the draws stay within 0 to 6, so reports cut
    // off before the end of their value are frequent.
    const size_t length = random.chance(25) ? random.between(0, 6) : random.between(5, 100);
    Bytes r = random.bytes(length);
    if (random.chance(70)) {
        // Each write below checks the length first, so a short report just stops early. With three
        // bytes on the wired link the id, marker and sub-type are set and no value follows; on
        // Bluetooth LE the same three bytes hold the marker, the sub-type and the low value byte.
        const size_t m = markerIndex(link);
        if (m == 1 && length > 0) r[0] = kStatusReportId;
        if (length > m) r[m] = kStatusMarker;
        if (length > m + 1) r[m + 1] = kSubTypes[random.between(0, std::size(kSubTypes) - 1)];
        // Small values reach past both ends of the stage numbers 1 to 8, and the next byte goes up
        // to 101, one more than the highest battery level.
        if (length > m + 2 && random.chance(70)) r[m + 2] = uint8_t(random.between(0, 10));
        if (length > m + 3 && random.chance(50)) r[m + 3] = uint8_t(random.between(0, 101));
        if (random.chance(20)) random.mutate(r, 1);
    }
    return r;
}

// Decodes from an allocation of exactly `length` bytes, so a read past the report is caught.
StatusMeaning decodeExact(LinkKind link, const Bytes& report) {
    // An empty report is passed as a null pointer with length zero, which the decoder has to
    // accept.
    if (report.empty()) return decodeStatusReport(link, nullptr, 0);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[report.size()]);
    std::copy(report.begin(), report.end(), exact.get());
    return decodeStatusReport(link, exact.get(), report.size());
}

// Reads a missing byte as zero, which is also what the decoder is held to. The expectations can
// thus be computed for a report of any length.
uint8_t at(const Bytes& r, size_t i) {
    return i < r.size() ? r[i] : 0;
}

TEST(StatusDecodingRobustness, AnyReportDecodesToAMeaningWithinItsRanges) {
    Random random(0xdec01);
    for (int i = 0; i < 20000; ++i) {
        const LinkKind link = kLinks[random.between(0, std::size(kLinks) - 1)];
        const Bytes report = statusReport(random, link);
        SCOPED_TRACE(std::string(linkName(link)) + " report " + std::to_string(i));
        const StatusMeaning m = decodeExact(link, report);

        // Bytes past the report read as the zeros of the read buffer.
        Bytes padded = report;
        // Reports are at most 100 bytes long, so this only ever adds zeros and never cuts one.
        padded.resize(100, 0);
        ASSERT_EQ(m, decodeStatusReport(link, padded.data(), padded.size()));

        const size_t mi = markerIndex(link);
        // On these links a wrong first byte alone makes the report ignored. The wired link also
        // has a byte before the marker, but nothing is demanded of it.
        const bool framed =
            link == LinkKind::Wireless2G4 || link == LinkKind::Wireless4K || link == LinkKind::Wireless4KAlt;
        if (at(report, mi) != kStatusMarker || (framed && at(report, 0) != kStatusReportId)) {
            ASSERT_EQ(m.kind, StatusKind::Ignored);
            continue;
        }
        // A correct marker does not oblige the decoder to act: an unknown sub-type or an unusable
        // value may still be ignored.
        if (m.kind == StatusKind::Ignored) continue;
        EXPECT_EQ(m.subType, at(report, mi + 1));
        // The value is little-endian: bytes 0x01 and 0x37 give 0x3701.
        EXPECT_EQ(m.value, uint16_t(at(report, mi + 2) | (at(report, mi + 3) << 8)));

        // The wired link and the 4K alternative share one decoder, which yields no polling rate,
        // lighting mode, info or confirmation. Those kinds are therefore failures on either link.
        const bool bytesDecoder = link == LinkKind::Wired || link == LinkKind::Wireless4KAlt;
        const bool ble = link == LinkKind::BluetoothLE;
        switch (m.kind) {
        case StatusKind::DpiStage:
            EXPECT_EQ(m.subType, 0x10);
            EXPECT_GE(m.dpiStage, 0);
            EXPECT_LT(m.dpiStage, kDpiStages);
            EXPECT_TRUE(m.storesProfile);
            break;
        case StatusKind::PollingRate:
            EXPECT_FALSE(bytesDecoder);
            // A polling-rate report may carry no usable rate; only one that is present has a range
            // to keep, 1 to 8 on Bluetooth LE and 0 to 6 elsewhere.
            if (m.pollingRate) {
                EXPECT_GE(*m.pollingRate, ble ? 1 : 0);
                EXPECT_LE(*m.pollingRate, ble ? 8 : 6);
            }
            break;
        case StatusKind::Battery:
            EXPECT_EQ(m.subType, 0x40);
            EXPECT_EQ(m.drivesLinkFlag, !ble);
            if (m.showsLevel) {
                EXPECT_LE(m.level, 100);
            }
            break;
        case StatusKind::Acknowledge:
            // Zero in the low value byte means received; the high byte plays no part.
            EXPECT_EQ(m.ackReceived, at(report, mi + 2) == 0);
            break;
        case StatusKind::LightingMode:
            EXPECT_FALSE(bytesDecoder);
            EXPECT_GE(m.lightingMode, 0);
            EXPECT_LE(m.lightingMode, ble ? 15 : 7);
            break;
        case StatusKind::Info:
        case StatusKind::Confirm:
            EXPECT_FALSE(bytesDecoder);
            break;
        case StatusKind::Ignored:
            break;
        }
        EXPECT_FALSE(describeStatus(m).empty());
    }
}

TEST(StatusDecodingRobustness, WordsOfEverySubTypeAndValueStayInRange) {
    // Every sub-type and marker byte with values at the edges of every range.
    const std::vector<uint16_t> values = {0,     1,     2,     3,      5,      6,     7,    8,
                                          9,     0x10,  0x20,  0x40,   0x41,   0x64,  0x65, 0xFF,
                                          0x100, 0x101, 0x1FF, 0x6401, 0x8000, 0xFFFF};
    for (const LinkKind link : kLinks) {
        for (unsigned marker : {0x00u, 0x90u, 0x91u, 0x92u, 0xFFu}) {
            for (unsigned sub = 0; sub <= 0xFF; ++sub) {
                for (const uint16_t value : values) {
                    // The shift binds tighter than the or, so the marker is the low byte and the
                    // sub-type the high one: marker 0x91 with sub-type 0x10 gives 0x1091.
                    const StatusMeaning m = decodeStatusWords(link, uint16_t(marker | sub << 8), value);
                    if (marker != kStatusMarker) {
                        ASSERT_EQ(m.kind, StatusKind::Ignored) << linkName(link);
                        continue;
                    }
                    if (m.kind == StatusKind::DpiStage) {
                        ASSERT_GE(m.dpiStage, 0);
                        ASSERT_LT(m.dpiStage, kDpiStages);
                    }
                    if (m.kind == StatusKind::LightingMode) {
                        ASSERT_GE(m.lightingMode, 0);
                        // This is the wider Bluetooth LE limit, used here for every link; the test
                        // above holds the others to 7.
                        ASSERT_LE(m.lightingMode, 15);
                    }
                }
            }
        }
    }
}

// A store loaded read-only: reports may edit it, its saves are refused, so nothing reaches disk.
struct DecoderFixture {
    // The order of the members matters: the store is built from the folder and the texts, and the
    // decoder from the store, the links and the sink. Each has to be declared after what it uses,
    // and is then also destroyed before it.
    TempFolder folder;
    MapTextLookup texts;
    SettingsStore store{folder.dataFolder(), texts};
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{store, links, ui};

    DecoderFixture() { store.loadSettingsReadOnly(); }

    // Delivers a report the way the link's reader, callback or message handler does.
    void deliver(LinkKind link, const Bytes& r) {
        switch (link) {
        case LinkKind::Wireless2G4:
        case LinkKind::Wireless4K:
            // The readers drop reports whose first byte is not the status report id.
            if (at(r, 0) != kStatusReportId) return;
            // Packs bytes 1 to 4 into two little-endian words: 03 91 10 03 00 becomes 0x1091 and
            // 0x0003. A short report is filled up with zeros by at().
            decoder.onStatusWords(link, uint16_t(at(r, 1) | at(r, 2) << 8),
                                  uint16_t(at(r, 3) | at(r, 4) << 8));
            return;
        case LinkKind::Wireless4KAlt:
            if (at(r, 0) != kStatusReportId) return;
            decoder.onStatusBytes(link, r.data(), r.size());
            return;
        case LinkKind::Wired:
            // Wired reports go to the decoder of the 4K alternative, and their first byte is not
            // checked on the way.
            decoder.decode4KAlt(r.data(), r.size());
            return;
        case LinkKind::BluetoothLE:
            // Without an id byte the words start at byte 0.
            decoder.decodeBle(uint16_t(at(r, 0) | at(r, 1) << 8), uint16_t(at(r, 2) | at(r, 3) << 8));
            return;
        }
    }
};

struct LinkFlags {
    int32_t online2G4, online4K, online4KAlt, ack;
    bool operator==(const LinkFlags&) const = default;
};

// The flags are loaded one after another, so the result is a consistent picture only while no
// other thread delivers reports. The tests that call this deliver from a single thread.
LinkFlags flagsOf(const LinkState& s) {
    return {s.online2G4.load(), s.online4K.load(), s.online4KAlt.load(), s.ackReceived.load()};
}

// True when the records differ nowhere outside the 32-bit field at `field` (anywhere, without one).
bool differsOnlyIn(const ProfileRecord& a, const ProfileRecord& b, std::optional<size_t> field) {
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    if (!field) return std::memcmp(x, y, sizeof a) == 0;
    // Skips exactly four bytes. A field at offset 8 leaves bytes 0 to 7 and everything from 12 on
    // to be compared, so a field of another width needs another end here.
    const size_t end = *field + 4;
    return std::memcmp(x, y, *field) == 0 && std::memcmp(x + end, y + end, sizeof a - end) == 0;
}

std::optional<size_t> fieldOf(StatusKind kind) {
    switch (kind) {
    case StatusKind::DpiStage:
        return offsetof(ProfileRecord, dpiStage);
    case StatusKind::PollingRate:
        return offsetof(ProfileRecord, pollingRate);
    case StatusKind::LightingMode:
        return offsetof(ProfileRecord, lightingMode);
    // A kind without a field yields nullopt, and differsOnlyIn then demands that the whole record
    // is unchanged.
    default:
        return std::nullopt;
    }
}

TEST(StatusDecoderRobustness, AReportChangesNoFieldButTheOneItsSubTypeNames) {
    Random random(0xdec02);
    DecoderFixture f;
    for (int i = 0; i < 4000; ++i) {
        const LinkKind link = kLinks[random.between(0, std::size(kLinks) - 1)];
        const Bytes report = statusReport(random, link);
        SCOPED_TRACE(std::string(linkName(link)) + " report " + std::to_string(i));
        if (i % 50 == 0) {
            // Fresh, odd values in the reported fields, and a lastApplied that differs from current.
            const ProfileRecord noise = hostileProfile(random);
            // Both records get new contents every 50 reports. As they differ from each other, a
            // decoder that copied one whole record over the other would be noticed.
            f.store.editCurrentAndLastApplied([&](ProfileRecord& c, ProfileRecord& l) {
                c = noise;
                l = hostileProfile(random);
            });
            f.links.wiredState.store(int32_t(random.between(0, 2)));
        }
        const ProfileRecord current = f.store.currentCopy();
        const ProfileRecord lastApplied = f.store.lastAppliedCopy();
        const LinkFlags flags = flagsOf(f.links);
        // Clearing the sink just before the delivery ties the batches checked at the end to this
        // one report.
        f.ui.clear();

        f.deliver(link, report);

        // Repeats the condition under which deliver drops a report, and has to stay in step with
        // it. A dropped report is held to a default StatusMeaning, not to what its bytes would
        // decode to.
        const bool delivered = (link != LinkKind::Wireless2G4 && link != LinkKind::Wireless4K &&
                                link != LinkKind::Wireless4KAlt) ||
                               at(report, 0) == kStatusReportId;
        const StatusMeaning m = delivered ? decodeExact(link, report) : StatusMeaning{};
        const ProfileRecord after = f.store.currentCopy();
        const ProfileRecord afterApplied = f.store.lastAppliedCopy();
        ASSERT_TRUE(differsOnlyIn(current, after, fieldOf(m.kind)));
        ASSERT_TRUE(differsOnlyIn(lastApplied, afterApplied, fieldOf(m.kind)));

        switch (m.kind) {
        case StatusKind::DpiStage:
            EXPECT_EQ(after.dpiStage, m.dpiStage);
            EXPECT_EQ(afterApplied.dpiStage, m.dpiStage);
            break;
        case StatusKind::PollingRate:
            // When the report carries no usable rate, the stored one has to survive.
            EXPECT_EQ(after.pollingRate, m.pollingRate.value_or(current.pollingRate));
            break;
        case StatusKind::LightingMode:
            EXPECT_EQ(after.lightingMode, m.lightingMode);
            break;
        default:
            break;
        }

        const LinkFlags now = flagsOf(f.links);
        if (m.kind != StatusKind::Acknowledge) {
            EXPECT_EQ(now.ack, flags.ack);
        }
        if (m.kind != StatusKind::Battery || !m.drivesLinkFlag) {
            // Taking ack from the new state leaves only the three online flags to compare, as ack
            // has its own check above.
            EXPECT_EQ(now, (LinkFlags{flags.online2G4, flags.online4K, flags.online4KAlt, now.ack}));
        } else {
            // Only the flag of the link the report came over may move.
            const LinkKind flagLink = link == LinkKind::Wired ? LinkKind::Wireless4KAlt : link;
            // Each line reads as an implication: unless this is the flag's own link, the flag
            // keeps its value.
            EXPECT_TRUE(flagLink == LinkKind::Wireless2G4 || now.online2G4 == flags.online2G4);
            EXPECT_TRUE(flagLink == LinkKind::Wireless4K || now.online4K == flags.online4K);
            EXPECT_TRUE(flagLink == LinkKind::Wireless4KAlt || now.online4KAlt == flags.online4KAlt);
        }
        if (m.kind == StatusKind::Ignored || m.kind == StatusKind::Info ||
            m.kind == StatusKind::Acknowledge) {
            EXPECT_TRUE(f.ui.batches().empty());
        }
    }
}

TEST(StatusDecoderRobustness, AMarkerOtherThan0x91ChangesNothing) {
    Random random(0xdec03);
    DecoderFixture f;
    f.store.editCurrent([&](ProfileRecord& c) { c = hostileProfile(random); });
    const ProfileRecord current = f.store.currentCopy();
    const ProfileRecord lastApplied = f.store.lastAppliedCopy();
    // Starting from 1 makes a stray clearing of the flag visible.
    f.links.ackReceived.store(1);
    const LinkFlags flags = flagsOf(f.links);

    // Reports each decoder acts on, with every other marker byte in the marker's place.
    const std::vector<Bytes> valid = {{0x03, 0x91, 0x10, 0x03, 0x00}, {0x03, 0x91, 0x20, 0x40, 0x00},
                                      {0x03, 0x91, 0x40, 0x01, 0x37}, {0x03, 0x91, 0x40, 0x03, 0x00},
                                      {0x03, 0x91, 0x50, 0x01, 0x00}, {0x03, 0x91, 0x70, 0x05, 0x00},
                                      {0x03, 0x91, 0x80, 0x02, 0x00}};
    for (const LinkKind link : kLinks) {
        // Taken by value, because the copy loses its id byte on Bluetooth LE and has its marker
        // overwritten, while the list has to stay intact for the next link.
        for (Bytes report : valid) {
            if (link == LinkKind::BluetoothLE) report.erase(report.begin());
            for (unsigned marker = 0; marker <= 0xFF; ++marker) {
                if (marker == kStatusMarker) continue;
                report[markerIndex(link)] = uint8_t(marker);
                f.deliver(link, report);
            }
        }
    }
    // Checked once after all 5 x 7 x 255 deliveries, so a change made by any of them has to last
    // to be seen here.
    EXPECT_TRUE(sameBytes(f.store.currentCopy(), current));
    EXPECT_TRUE(sameBytes(f.store.lastAppliedCopy(), lastApplied));
    EXPECT_EQ(flagsOf(f.links), flags);
    EXPECT_TRUE(f.ui.batches().empty());
}

TEST(StatusDecoderRobustness, ADpiStageReportPostsTheValueOfTheStageItNames) {
    Random random(0xdec04);
    DecoderFixture f;
    for (int i = 0; i < 200; ++i) {
        ProfileRecord p = hostileProfile(random);
        f.store.editCurrent([&](ProfileRecord& c) { c = p; });
        f.ui.clear();
        // Draws 0 to 9, one beyond each end of the valid stages 1 to 8.
        const uint8_t stage = uint8_t(random.between(0, 9));
        f.deliver(LinkKind::Wireless2G4, {0x03, 0x91, 0x10, stage, 0x00});
        const auto messages = f.ui.effects();
        bool posted = false;
        for (const UiEffect& e : messages) {
            if (e.kind != UiEffect::Kind::PostMessage || e.value != int(WM_DPI_STAGE_SWITCHED)) continue;
            posted = true;
            // The report counts stages from 1 and the array from 0, so stage 3 has to post
            // dpiValue[2]. Asserting first keeps stage 0 from indexing before the array.
            ASSERT_GE(stage, 1);
            EXPECT_EQ(e.lParam, intptr_t(p.dpiValue[stage - 1]));
        }
        // Covers both directions: a valid stage has to post the message, and 0 and 9 must not.
        EXPECT_EQ(posted, stage >= 1 && stage <= 8) << int(stage);
    }
}

// Readers of three families and the Bluetooth LE callback decode at once on one store.
TEST(StatusDecoderRobustness, DecodersOnSeveralThreadsChangeOnlyTheReportedFields) {
    DecoderFixture f;
    const ProfileRecord before = f.store.currentCopy();
    std::vector<std::thread> threads;
    const LinkKind links[] = {LinkKind::Wireless2G4, LinkKind::Wireless4K, LinkKind::Wireless4KAlt,
                              LinkKind::BluetoothLE};
    for (size_t t = 0; t < std::size(links); ++t) {
        // Link and seed are captured by value, since t moves on while the thread runs. Each thread
        // has its own generator, because sharing one would be a data race. The fixture is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&f, link = links[t], seed = uint32_t(0xdec10 + t)] {
            Random random(seed);
            for (int i = 0; i < 1500; ++i)
                f.deliver(link, statusReport(random, link));
        });
    }
    for (auto& t : threads)
        t.join();

    ProfileRecord after = f.store.currentCopy();
    // Which thread writes these three fields last differs from run to run, so they are set back to
    // their old values before the bytes are compared. Any other difference, even in a single byte,
    // then fails the test.
    after.dpiStage = before.dpiStage;
    after.pollingRate = before.pollingRate;
    after.lightingMode = before.lightingMode;
    EXPECT_TRUE(sameBytes(after, before));
    // Read again, because the stage in the first copy has just been overwritten.
    const ProfileRecord current = f.store.currentCopy();
    EXPECT_GE(current.dpiStage, 0);
    EXPECT_LT(current.dpiStage, kDpiStages);
}

} // namespace
} // namespace velkaro::robustness
