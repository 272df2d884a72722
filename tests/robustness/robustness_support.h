// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hostile input for the robustness tests: seeded random bytes, records with a few bytes flipped,
// lengths around record boundaries, and a temporary folder per test.

#include "common/temp_folder.h"
#include "profiles/macro_record.h"
#include "profiles/profile_defaults.h"
#include "profiles/profile_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velkaro::robustness {

using Bytes = std::vector<uint8_t>;

// Fixed seeds keep every failure reproducible: a test meets the same inputs on every run.
class Random {
  public:
    explicit Random(uint32_t seed) : engine_(seed) {}

    uint32_t next() { return engine_(); }
    // Uniform in [low, high].
    size_t between(size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(engine_);
    }
    uint8_t byte() { return uint8_t(engine_() & 0xFF); }
    bool chance(unsigned percent) { return between(0, 99) < percent; }
    template <class T> const T& pick(const std::vector<T>& items) {
        return items[between(0, items.size() - 1)];
    }

    Bytes bytes(size_t n) {
        Bytes out(n);
        fill(out.data(), n);
        return out;
    }
    // Four bytes per draw: files of a few hundred kilobytes stay quick under the sanitizers.
    void fill(void* data, size_t n) {
        auto* p = static_cast<uint8_t*>(data);
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint32_t word = engine_();
            std::memcpy(p + i, &word, 4);
        }
        for (; i < n; ++i)
            p[i] = byte();
    }
    // Flips, overwrites or zeroes up to `count` bytes at random places.
    void mutate(uint8_t* data, size_t n, size_t count) {
        if (n == 0) return;
        for (size_t k = 0; k < count; ++k) {
            const size_t at = between(0, n - 1);
            switch (between(0, 3)) {
            case 0:
                data[at] ^= uint8_t(1u << between(0, 7));
                break;
            case 1:
                data[at] = byte();
                break;
            case 2:
                data[at] = 0;
                break;
            default:
                data[at] = 0xFF;
                break;
            }
        }
    }
    void mutate(Bytes& data, size_t count) { mutate(data.data(), data.size(), count); }

    std::mt19937& engine() { return engine_; }

  private:
    std::mt19937 engine_;
};

// Lengths at and around the boundaries of a file made of a header and fixed-size records.
inline std::vector<size_t> boundaryLengths(size_t header, size_t record) {
    std::vector<size_t> lengths = {0, 1, record - 1, record, record + 1};
    if (header != 0) {
        lengths.insert(lengths.end(), {header - 1, header, header + 1, header + record - 1, header + record,
                                       header + record + 1});
    }
    lengths.insert(lengths.end(), {header + 2 * record - 1, header + 2 * record, header + 2 * record + 1,
                                   header + 3 * record});
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

template <class T> void randomize(Random& random, T& record) {
    static_assert(std::is_trivially_copyable_v<T>);
    random.fill(&record, sizeof record);
}

// A profile that is mostly sensible, with hostile counts, names and a few flipped bytes: closer to
// what a damaged or foreign file holds than pure noise.
inline ProfileRecord hostileProfile(Random& random) {
    ProfileRecord p = newProfileRecord();
    if (random.chance(30)) {
        randomize(random, p);
        return p;
    }
    for (char16_t& c : p.name)
        c = random.chance(5) ? char16_t(0) : char16_t(u'a' + random.between(0, 3));
    for (ButtonAssignment& b : p.buttons) {
        if (random.chance(40)) b.function = 17;
        const size_t countKind = random.between(0, 3);
        b.macroEventCount = countKind == 0   ? uint16_t(random.between(0, 46))
                            : countKind == 1 ? uint16_t(random.between(47, 0xFFFF))
                            : countKind == 2 ? uint16_t(0xFFFF)
                                             : uint16_t(kMaxMacroSteps);
        for (MacroEvent& e : b.macroEvents) {
            e.key = random.byte();
            e.action = uint8_t(random.between(0, 3));
            e.delay = random.chance(50) ? uint16_t(random.between(0, 130)) : uint16_t(random.next());
        }
        for (char16_t& c : b.macroName)
            c = random.chance(3) ? char16_t(0) : char16_t(u'm' + random.between(0, 2));
        b.macroLoopCount = int32_t(random.next());
        b.macroRepeatMode = int32_t(random.next());
    }
    random.mutate(reinterpret_cast<uint8_t*>(&p), sizeof p, random.between(0, 16));
    return p;
}

inline MacroRecord hostileMacro(Random& random) {
    MacroRecord m{};
    if (random.chance(30)) {
        randomize(random, m);
        return m;
    }
    for (char16_t& c : m.name)
        c = random.chance(5) ? char16_t(0) : char16_t(u'x' + random.between(0, 2));
    const size_t countKind = random.between(0, 3);
    m.eventCount = countKind == 0   ? int32_t(random.between(0, 46))
                   : countKind == 1 ? int32_t(random.next())
                   : countKind == 2 ? -1
                                    : int32_t(0x7FFFFFFF);
    random.fill(m.events, sizeof m.events);
    return m;
}

template <class T> bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when the text holds no unpaired surrogate.
inline bool wellFormedUtf16(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

using TempFolder = testing::TempFolder;

inline void writeBytes(const std::string& path, const void* data, size_t n) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(n));
}
inline void writeBytes(const std::string& path, const Bytes& bytes) {
    writeBytes(path, bytes.data(), bytes.size());
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes out(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return out;
}

// Every regular file under a folder with its bytes, to show that something left the disk alone.
inline std::vector<std::pair<std::string, Bytes>> folderContents(const std::string& folder) {
    std::vector<std::pair<std::string, Bytes>> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) out.emplace_back(it->path().string(), readBytes(it->path().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace velkaro::robustness
