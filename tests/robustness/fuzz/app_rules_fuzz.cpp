// SPDX-License-Identifier: GPL-3.0-or-later
// The application rules file as the program reads it at start. Whatever it holds, it is either
// taken whole (within the limits of rules and names, and what a save writes reads back the same)
// or moved aside untouched with a reason; never half of it.

#include "fuzz_support.h"

#include "profiles/app_rules.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkaro;
    using fuzz::check;
    const std::string folder = fuzz::freshFolder("app-rules");
    std::filesystem::create_directories(folder + "ms_2");
    fuzz::writeFile(appRulesPath(folder), data, size);
    const AppRulesLoad load = loadAppRules(folder);
    if (!load.problem.empty()) {
        check(load.rules == AppRules{}, "nothing of a refused file is used");
        check(load.keptDamagedFile, "a refused file is kept aside");
        std::ifstream kept(load.damagedFilePath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(kept)), {});
        check(bytes == std::string(reinterpret_cast<const char*>(data), size), "kept as it was");
        return 0;
    }
    check(size <= kAppRulesMaxBytes, "an oversized file is refused");
    check(load.rules.rules.size() <= kAppRulesMax, "no more rules than the limit");
    for (const AppRule& r : load.rules.rules)
        check(!r.application.empty() && r.application.size() <= kAppNameMax && !r.profile.empty() &&
                  r.profile.size() <= kAppNameMax,
              "names within their limits");
    check(saveAppRules(folder, load.rules).empty(), "the scratch folder takes the save");
    check(loadAppRules(folder).rules == load.rules, "the save keeps every rule");
    return 0;
}
