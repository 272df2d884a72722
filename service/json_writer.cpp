// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/json_writer.h"

#include "texts/utf16.h"

#include <charconv>

namespace velkaro::cli {

// Builds JSON text in one string as the calls come in. Values, keys and opening brackets first
// pass through beforeValue(), which decides on the comma from first_, a stack with one flag per
// open container, and from afterKey_. Nothing checks the order of calls: the caller has to pair
// each begin with its end and follow each key with one value.
std::string jsonEscape(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out;
}

void JsonWriter::beforeValue() {
    // key() has already placed the comma, so its value gets none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // In [1,2] the first value only clears the flag; the second finds it false and writes the
    // comma.
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += '"';
    out_ += jsonEscape(name);
    out_ += "\":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += '"';
    out_ += jsonEscape(text);
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(std::u16string_view text) {
    return value(std::string_view(utf16ToUtf8(text)));
}

JsonWriter& JsonWriter::value(int64_t number) {
    beforeValue();
    // The longest int64_t takes 20 characters with its sign, so the conversion always fits.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

std::string JsonWriter::str() const {
    return first_.empty() ? out_ + "\n" : out_;
}

} // namespace velkaro::cli
