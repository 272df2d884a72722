// SPDX-License-Identifier: GPL-3.0-or-later
// How long a status report takes from the receiver to the decoder and on to the window, and what
// framing costs. The readers sleep in their read until a report comes, so a report should reach
// the window within a fraction of a millisecond (goal: 2 ms).
#include "links/device_family.h"
#include "profiles/settings_store.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/map_text_lookup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace velkaro {
namespace {

class CountingDecoder final : public StatusReportHandler {
  public:
    void onStatusWords(LinkKind, uint16_t, uint16_t) override { ++count; }
    void onStatusBytes(LinkKind, const uint8_t*, size_t) override { ++count; }
    std::atomic<int> count{0};
};

class NullSink final : public UiSink {
  public:
    void postMessage(uint32_t, uintptr_t, intptr_t) override {}
    void postEffects(std::vector<UiEffect>) override {}
};

CommandBuffer lightingCommand() {
    CommandBuffer c;
    const uint8_t bytes[] = {0x05, 0x0F, 0x01, 0x30, 0x27, 0x58, 10, 20, 30, 4, 6};
    std::copy(std::begin(bytes), std::end(bytes), c.bytes.begin());
    storeCommandSum(c.bytes.data(), 3, 11, 11);
    c.length = 15;
    return c;
}

void BM_FrameOrdinaryCommand(benchmark::State& state) {
    CommandBuffer c = lightingCommand();
    for (auto _ : state)
        benchmark::DoNotOptimize(reportsForLink(LinkKind::Wireless4K, c));
}
BENCHMARK(BM_FrameOrdinaryCommand);

void BM_FrameMacroBlock(benchmark::State& state) {
    CommandBuffer c;
    c.bytes[0] = 0x09;
    c.bytes[1] = 0x6F;
    c.length = 111;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reportsForLink(LinkKind::Wireless4K, c));
        benchmark::DoNotOptimize(reportsForLink(LinkKind::Wireless2G4, c));
    }
}
BENCHMARK(BM_FrameMacroBlock);

// One poll that finds a report and hands it on, without a reader thread.
void BM_PollStatusSlot(benchmark::State& state) {
    ManualClock clock;
    SimulatedHid hid(clock);
    hid.setPeriodicReports(false);
    int receiver = hid.plug(FamilyId::Wireless4K);
    LinkState links;
    NullSink ui;
    CountingDecoder decoder;
    DeviceFamily family(FamilyId::Wireless4K, hid, links, ui, decoder, StatusReading::Polled);
    family.openFamily();
    for (auto _ : state) {
        hid.queueStatusReport(receiver, {0x03, 0x91, 0x40, 0x01, 0x37});
        benchmark::DoNotOptimize(family.pollStatusSlot(0));
    }
    state.counters["decoded"] = decoder.count.load();
}
BENCHMARK(BM_PollStatusSlot);

// From a queued report to the decoder through a real reader thread.
void BM_ReportDelayThroughReader(benchmark::State& state) {
    SimulatedHid hid(SystemClock::instance());
    hid.setPeriodicReports(false);
    int receiver = hid.plug(FamilyId::Wireless4K);
    LinkState links;
    NullSink ui;
    CountingDecoder decoder;
    DeviceFamily family(FamilyId::Wireless4K, hid, links, ui, decoder);
    family.openFamily();
    double worst = 0;
    for (auto _ : state) {
        int before = decoder.count.load();
        auto start = std::chrono::steady_clock::now();
        hid.queueStatusReport(receiver, {0x03, 0x91, 0x40, 0x01, 0x37});
        while (decoder.count.load() == before)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
    }
    family.stopReaders();
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ReportDelayThroughReader)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// The window's side of the UiSink: notes when the battery display of a report was posted (the
// reader's own batch, the silence timer's restart, comes before it).
class TimingSink final : public UiSink {
  public:
    void postMessage(uint32_t, uintptr_t, intptr_t) override {}
    void postEffects(std::vector<UiEffect> effects) override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (std::none_of(effects.begin(), effects.end(),
                         [](const UiEffect& e) { return e.kind == UiEffect::Kind::SetProgress; }))
            return;
        postedAt.store(now);
        ++posts;
    }
    std::atomic<int64_t> postedAt{0};
    std::atomic<int> posts{0};
};

struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// A battery report written by the simulated receiver until the status decoder behind a real
// reader thread has posted its effects to the window: the program's whole path but the Qt event.
// Argument: the receiver (0 2.4 GHz, 1 4K, 2 4K alternative).
void BM_ReportToWindowPost(benchmark::State& state) {
    const auto kind = static_cast<FamilyId>(state.range(0));
    const FamilyId family = kind == FamilyId::Wireless2G4  ? FamilyId::Wireless2G4
                            : kind == FamilyId::Wireless4K ? FamilyId::Wireless4K
                                                           : FamilyId::Wireless4KAlt;
    ScratchFolder folder;
    MapTextLookup texts;
    SettingsStore store(folder.path, texts);
    store.loadSettingsReadOnly();
    SimulatedHid hid(SystemClock::instance());
    hid.setPeriodicReports(false);
    const int receiver = hid.plug(kind);
    LinkState links;
    TimingSink ui;
    StatusDecoder decoder(store, links, ui);
    DeviceFamily reader(family, hid, links, ui, decoder);
    reader.openFamily();
    // The first report recognises the mouse; the timed ones find it recognised.
    hid.queueStatusReport(receiver, {0x03, 0x91, 0x40, 0x01, 0x50});
    while (ui.posts.load() == 0)
        std::this_thread::yield();
    std::vector<double> us;
    int level = 50;
    for (auto _ : state) {
        level = level == 50 ? 49 : 50;
        const int before = ui.posts.load();
        const auto written = std::chrono::steady_clock::now();
        hid.queueStatusReport(receiver, {0x03, 0x91, 0x40, 0x01, uint8_t(level)});
        // Spinning, so the figure is the program's latency and not this thread's wake-up.
        while (ui.posts.load() == before)
            std::this_thread::yield();
        const auto posted =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ui.postedAt.load()));
        const double seconds = std::chrono::duration<double>(posted - written).count();
        state.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
    }
    reader.stopReaders();
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["worst_us"] = us.back();
    }
}
BENCHMARK(BM_ReportToWindowPost)
    ->ArgName("receiver")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->UseManualTime();

} // namespace
} // namespace velkaro

BENCHMARK_MAIN();
