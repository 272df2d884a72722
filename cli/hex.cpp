// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/hex.h"

namespace velkaro::cli {

namespace {

// Turns report bytes into hex text and typed hex back into bytes, and names battery states. What
// hexLine prints, parseHexBytes reads back to the same bytes, given at least one and no more than
// the caller's limit. Parsing is all or nothing: the first bad token ends it with a reason that
// quotes the token through shown, and no partial list is returned.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A shown argument is cut short so a huge argument cannot flood the error line.
std::string shown(std::string_view token) {
    std::string out;
    for (const char c : token.substr(0, 16)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    if (token.size() > 16) out += "...";
    return out;
}

} // namespace

std::string hexLine(const uint8_t* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        if (i != 0) out += ' ';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<std::vector<uint8_t>> parseHexBytes(const std::vector<std::string>& args, size_t maxBytes,
                                                  std::string& error) {
    std::vector<uint8_t> bytes;
    for (const std::string& arg : args) {
        std::string_view rest(arg);
        while (!rest.empty()) {
            const size_t start = rest.find_first_not_of(" \t,:");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            const size_t end = rest.find_first_of(" \t,:");
            std::string_view token = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            const std::string_view original = token;
            // Only a token longer than two characters loses its prefix, so "0x5" becomes "5" and
            // is byte 5, while a bare "0x" stays and fails on the x. The odd-length check has to
            // come after this: "0x123" leaves "123", which is refused, and the error quotes the
            // token as typed.
            if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
                token.remove_prefix(2);
            // One or two digits make one byte; longer runs are read two digits at a time.
            if (token.size() > 2 && token.size() % 2 != 0) {
                error = "not a run of whole hex bytes: " + shown(original);
                return std::nullopt;
            }
            for (size_t i = 0; i < token.size(); i += 2) {
                const std::string_view pair = token.substr(i, 2);
                int value = 0;
                for (const char c : pair) {
                    const int d = hexDigit(c);
                    if (d < 0) {
                        error = "not a hex byte: " + shown(original);
                        return std::nullopt;
                    }
                    value = value * 16 + d;
                }
                // Tested before the push, so exactly maxBytes bytes pass and the next one fails:
                // with a limit of 2, "03 91 40" stops at 40.
                if (bytes.size() >= maxBytes) {
                    error = "more than " + std::to_string(maxBytes) + " bytes";
                    return std::nullopt;
                }
                bytes.push_back(uint8_t(value));
            }
        }
    }
    // Empty arguments and ones made only of separators are skipped without an error, so a lack of
    // bytes shows only here.
    if (bytes.empty()) {
        error = "no bytes given";
        return std::nullopt;
    }
    return bytes;
}

const char* batteryName(BatteryState state) {
    switch (state) {
    case BatteryState::Full:
        return "full";
    case BatteryState::Charging:
        return "charging";
    case BatteryState::OnBattery:
        return "onBattery";
    }
    return "onBattery";
}

} // namespace velkaro::cli
