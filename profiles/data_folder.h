// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where pro.data and macro.data live.

#include <string>

namespace velkaro {

// The data folder with a trailing "/": $VELKARO_DATA_DIR when set; else "Data/" beside the
// executable when that can be written and the program is not installed under a prefix (portable
// use, the build tree); else
// $XDG_DATA_HOME (or ~/.local/share) + "/velkaro/Data/". Created when no directory of that name
// exists; creation errors are ignored (the next save tries again).
std::string dataFolder();
// The same folder, chosen the same way, but nothing is created: for readers that must leave the
// disk as they found it.
std::string locateDataFolder();

inline constexpr const char* kStoreSubfolder = "ms_2/";
// Makes the data folder and its ms_2/ subfolder where they are missing. Empty when both are there
// afterwards and may be written (ours, and closed to other users), else why not
// ("<folder>: cannot be made a folder: File exists", "<folder>: other users may write into it; ...").
std::string makeStoreFolder(const std::string& folder);
// Why the data folder or its ms_2/ subfolder may not be written into (another user's, or open to
// others' writes); empty when both are fine or not there yet. Nothing is made.
std::string storeFolderProblem(const std::string& folder);
inline std::string settingsFilePath(const std::string& folder) {
    return folder + "ms_2/pro.data";
}
inline std::string macroFilePath(const std::string& folder) {
    return folder + "ms_2/macro.data";
}
// The journal of a save of both files at once (an import); present only while one is unfinished.
inline std::string commitJournalPath(const std::string& folder) {
    return folder + "ms_2/commit.journal";
}

} // namespace velkaro
