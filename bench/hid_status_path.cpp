// How long a status report takes from the receiver to the decoder, and what framing costs.
// The readers poll every 10 ms, so the report delay should stay near 10 ms plus the handling.
#include "links/device_family.h"
#include "protocol/command_sender.h"
#include "sim/simulated_hid.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// One poll that finds a report and hands it on, without the 10 ms wait.
void BM_PollStatusSlot(benchmark::State& state) {
    ManualClock clock;
    SimulatedHid hid(clock);
    hid.setPeriodicReports(false);
    int receiver = hid.plug(SimReceiverKind::Wireless4K);
    LinkState links;
    NullSink ui;
    CountingDecoder decoder;
    DeviceFamily family(FamilyId::Wireless4K, hid, links, ui, decoder);
    family.setReaderThreadsEnabled(false);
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
    int receiver = hid.plug(SimReceiverKind::Wireless4K);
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

} // namespace
} // namespace velkaro

BENCHMARK_MAIN();
