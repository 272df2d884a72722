// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shared library loaded by name at run time (dlopen), unloaded when the object goes.

#include <string>

namespace velkaro {

class RunTimeLibrary {
  public:
    RunTimeLibrary() = default;
    ~RunTimeLibrary();
    RunTimeLibrary(RunTimeLibrary&& other) noexcept;
    RunTimeLibrary& operator=(RunTimeLibrary&& other) noexcept;
    RunTimeLibrary(const RunTimeLibrary&) = delete;
    RunTimeLibrary& operator=(const RunTimeLibrary&) = delete;

    // Loads path; false (with error() telling why) when it cannot be loaded.
    bool load(const std::string& path);
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // The address of an export, null when the library or the export is missing.
    void* symbol(const char* name) const;
    template <class F> F entry(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// The folder of the running executable, ending in "/"; empty when the system cannot tell.
std::string executableFolder();
// A file installed beside the executable; relative to the working folder ("./<name>") when the
// executable's folder is unknown, never a bare name the loader would look up on its search path.
std::string besideExecutable(const std::string& name);
// One of the program's own run-time libraries: beside the executable (the build tree, an unpacked
// copy) when it is there, else in the private library folder of the installed tree
// (<prefix>/lib/velkaro, found from the executable's folder); the first path when neither has it.
std::string runTimeLibraryPath(const std::string& name);
// The private library folder, relative to the executable's folder ("../lib/velkaro/").
std::string privateLibraryFolder();

} // namespace velkaro
