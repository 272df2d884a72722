// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the real velkaro-cli without a shell and builds the data folders it works on.

#include "common/temp_folder.h"
#include "profiles/macro_record.h"
#include "profiles/profile_record.h"

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velkaro::testing {

struct RunResult {
    int exitCode = -1; // -1 when it did not exit normally (signal, time-out)
    std::string out;
    std::string err;
};

// A fresh temporary folder with its own data folder, runtime folder (for the single-instance
// lock) and language file; removed with everything in it at the end.
class CliFixture {
  public:
    CliFixture();
    ~CliFixture();
    CliFixture(const CliFixture&) = delete;
    CliFixture& operator=(const CliFixture&) = delete;

    const std::string& root() const { return root_; }
    std::string dataDir() const { return root_ + "/data/"; }
    std::string runtimeDir() const { return root_ + "/run"; }
    std::string path(const std::string& leaf) const { return root_ + "/" + leaf; }

    // Extra environment for the next runs (VELKARO_SIMULATE, ...); empty value removes it.
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    // argv without the program; stdin is /dev/null; killed after timeoutSeconds.
    RunResult run(const std::vector<std::string>& args, int timeoutSeconds = 120) const;
    // The same started without waiting, its output thrown away: the pid, or -1.
    pid_t start(const std::vector<std::string>& args) const;

    void writeSettings(int32_t current, const std::vector<ProfileRecord>& profiles) const;
    void writeMacros(const std::vector<MacroRecord>& macros) const;
    std::vector<ProfileRecord> readProfiles(int32_t* current = nullptr) const;
    std::vector<MacroRecord> readMacros() const;

  private:
    std::vector<std::string> environment() const;
    velkaro::testing::TempFolder folder_;
    std::string root_;
    std::map<std::string, std::string> env_;
};

bool fileExists(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const void* data, size_t size);
std::vector<std::string> lines(const std::string& text);

ProfileRecord namedProfile(const std::u16string& name);
MacroRecord namedMacro(const std::u16string& name, std::vector<MacroEvent> events);

} // namespace velkaro::testing
