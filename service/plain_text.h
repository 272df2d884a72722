// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts of records and users made safe for one line of output, for velkaro-cli and the bus
// interface alike.

#include <string>
#include <string_view>

namespace velkaro::cli {

// User text made safe for one line of a message: control characters (C0 and C1) and bidirectional
// formatting characters become '?', long texts are cut.
std::string printable(std::string_view text);
// A text from a record or the language file as UTF-8 for one line of text output: control
// characters and bidirectional formatting characters (a name may hold anything a file holds)
// become '?', lone surrogates U+FFFD.
std::string lineText(std::u16string_view text);

} // namespace velkaro::cli
