// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running utility, as velkaro-cli reaches it over the session bus. While the utility runs it
// owns the data folder and the mouse, so every command goes through it (and so sees what it has
// not saved yet); without it the commands work on the files themselves. Built only with Qt; without
// it no program is ever found.

#include "profiles/app_rules.h"
#include "profiles/macro_record.h"
#include "profiles/profile_record.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::cli {

struct ProgramLinkRow {
    std::string link; // "wired", "2g4", "4k", "4kalt", "ble"
    bool present = false;
    bool online = false;
    std::string battery; // "" not reported, "full", "charging", "battery"
    int level = -1;
};

class ProgramLink {
  public:
    // The utility that owns dataFolder (with its trailing "/") on the session bus; null when none
    // runs there, or it owns another data folder.
    static std::unique_ptr<ProgramLink> find(const std::string& dataFolder);
    virtual ~ProgramLink() = default;

    // Each returns false with error set to the program's one-line reason.
    virtual bool records(std::vector<ProfileRecord>& profiles, int& current, std::vector<MacroRecord>& macros,
                         std::string& error) = 0;
    virtual bool importProfile(const std::string& absolutePath, std::string& name, std::string& error) = 0;
    virtual bool importMacro(const std::string& absolutePath, std::string& name, std::string& error) = 0;
    virtual bool links(std::vector<ProgramLinkRow>& rows, std::string& error) = 0;
    virtual std::string link() = 0; // "none" when no link is online
    // Sends the whole profile (empty name: the current one); progress(index, total, command bytes)
    // for each command as the program sends it.
    using Progress = std::function<void(unsigned index, unsigned total, const std::vector<uint8_t>& command)>;
    virtual bool apply(const std::string& name, const Progress& progress, unsigned& commandsSent,
                       std::string& error) = 0;

    // The application profiles as the program holds them (broken[i]: rule i names no profile).
    virtual bool appRules(AppRules& rules, std::vector<bool>& broken, std::string& error) = 0;
    virtual bool setAppSwitching(bool on, std::string& error) = 0;
    virtual bool addAppRule(const std::string& application, const std::string& profile,
                            std::string& error) = 0;
    virtual bool removeAppRule(unsigned index, std::string& error) = 0;
    virtual bool setDefaultProfile(const std::string& name, std::string& error) = 0; // "": keep the current
};

} // namespace velkaro::cli
