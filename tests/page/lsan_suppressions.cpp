// SPDX-License-Identifier: GPL-3.0-or-later
// The leak checker's suppressions, built into the test so that it needs no environment of its own.
// Same content as tests/lsan.supp.

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
