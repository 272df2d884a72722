// SPDX-License-Identifier: GPL-3.0-or-later
// velkaro-cli without Qt: there is no bus client, so the commands always work on the files.
#include "cli/program_link.h"

namespace velkaro::cli {

std::unique_ptr<ProgramLink> ProgramLink::find(const std::string&) {
    return nullptr;
}

} // namespace velkaro::cli
