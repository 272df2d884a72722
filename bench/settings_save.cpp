// SPDX-License-Identifier: GPL-3.0-or-later
// Time of one saveSettings (snapshot, temporary file, flush, rename, folder flush) for 1, 10 and
// 100 profiles. The flushes dominate on real disks; run it on the disk the data folder lives on:
//   VELKARO_BENCH_DIR=/path/on/that/disk bench_settings_save

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "profiles/profile_defaults.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"

namespace {

std::string makeScratchFolder() {
    const char* base = std::getenv("VELKARO_BENCH_DIR");
    if (base == nullptr || base[0] == '\0') base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/velkaro-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern + "/";
}

void BM_SaveSettings(benchmark::State& state) {
    const std::string folder = makeScratchFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot create a scratch folder");
        return;
    }
    velkaro::MapTextLookup texts;
    {
        velkaro::SettingsStore store(folder, texts);
        store.loadSettings();
        while (store.profileCount() < size_t(state.range(0)))
            store.addDefaultProfile();
        for (auto _ : state) {
            if (!store.saveSettings()) {
                state.SkipWithError("save failed");
                break;
            }
        }
        state.SetBytesProcessed(
            int64_t(state.iterations()) *
            int64_t(velkaro::kSettingsHeaderSize + velkaro::kProfileRecordSize * store.profileCount()));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_SaveSettings)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
