// SPDX-License-Identifier: GPL-3.0-or-later
// How long change detection and the building of every command of an apply take, and whether an
// apply spends any time beyond the protocol's own pauses. The pauses go through a counting clock,
// so the wall time measured for an apply is what it costs on top of them.
#include "protocol/apply_plan.h"
#include "platform/ui_sink.h"
#include "profiles/profile_defaults.h"
#include "profiles/settings_store.h"
#include "protocol/apply_profile.h"
#include "protocol/change_detection.h"
#include "protocol/command_sender.h"
#include "support/manual_clock.h"
#include "support/map_text_lookup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace velkaro {
namespace {

// The heaviest profile: every button plays a macro of 46 steps with long delays.
ProfileRecord heavyProfile() {
    ProfileRecord p = newProfileRecord();
    for (int j = 0; j < kButtonCount; ++j) {
        ButtonAssignment& b = p.buttons[j];
        b.function = 17;
        b.macroLoopCount = 3;
        b.macroEventCount = kMaxMacroSteps;
        for (int s = 0; s < kMaxMacroSteps; ++s)
            b.macroEvents[s] = {uint8_t(0x04 + s), uint8_t(1 + s % 2), uint16_t(100 + 37 * s)};
    }
    return p;
}

void BM_DetectChangesNothingChanged(benchmark::State& state) {
    const ProfileRecord a = heavyProfile();
    const ProfileRecord b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(detectChanges(a, b, false));
}
BENCHMARK(BM_DetectChangesNothingChanged);

void BM_PlanSingleEdit(benchmark::State& state) {
    const ProfileRecord last = heavyProfile();
    ProfileRecord current = last;
    current.lightBrightness = 3;
    for (auto _ : state)
        benchmark::DoNotOptimize(planApply(current, last, false));
}
BENCHMARK(BM_PlanSingleEdit);

void BM_PlanFullApply(benchmark::State& state) {
    const ProfileRecord p = heavyProfile();
    size_t commands = 0;
    for (auto _ : state) {
        auto plan = planApply(p, p, true);
        commands = plan.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_PlanFullApply);

// Change detection that finds every group changed, then every command built.
void BM_DetectAndBuildEveryCommand(benchmark::State& state) {
    const ProfileRecord current = heavyProfile();
    ProfileRecord last{};
    size_t commands = 0;
    for (auto _ : state) {
        auto plan = planApply(current, last, false);
        commands = plan.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_DetectAndBuildEveryCommand);

class NullDevice final : public HidDevice {
  public:
    int write(const uint8_t*, size_t length) override { return int(length); }
    int read(uint8_t*, size_t) override { return 0; }
    int setNonblocking(bool) override { return 0; }
    int sendFeatureReport(const uint8_t*, size_t length) override { return int(length); }
};

class NullSink final : public UiSink {
  public:
    void postMessage(uint32_t, uintptr_t, intptr_t) override {}
    void postEffects(std::vector<UiEffect>) override {}
};

// A full apply of the heavy profile over the 4K link, pauses counted instead of slept.
void BM_FullApplyBeyondPauses(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "velkaro-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    MapTextLookup texts;
    SettingsStore store(folder + "/", texts);
    store.loadSettings();
    store.editCurrent([](ProfileRecord& p) { p = heavyProfile(); });
    LinkState links;
    links.online4K = 1;
    links.configHandle4K.store(std::make_shared<NullDevice>());
    ManualClock clock;
    CommandSender sender(links, clock);
    NullSink ui;

    // What the protocol asks for: 1.5 s after each framed command, 2 x 0.2 s more for a block.
    Milliseconds expected{0};
    for (const auto& c : planApply(store.currentCopy(), store.lastAppliedCopy(), true))
        expected += Milliseconds(c.code() == kMacroBlockCode ? 1900 : 1500);

    Milliseconds paused{0};
    for (auto _ : state) {
        store.setFullApplyPending();
        clock.clearPauses();
        applyProfile(store, sender, ui);
        paused = clock.totalPaused();
    }
    state.counters["paused_ms"] = double(paused.count());
    state.counters["protocol_ms"] = double(expected.count());
    state.counters["extra_paused_ms"] = double((paused - expected).count());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_FullApplyBeyondPauses)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velkaro

BENCHMARK_MAIN();
