// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small streaming JSON writer for the machine-readable output. Strings are taken as UTF-8 and
// escaped; commas and nesting are tracked so callers only say what comes next.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::cli {

class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The member name of the next value inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::u16string_view text);
    JsonWriter& value(int64_t number);
    JsonWriter& value(int number) { return value(int64_t(number)); }
    JsonWriter& value(unsigned number) { return value(int64_t(number)); }
    JsonWriter& value(size_t number) { return value(int64_t(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    template <class T> JsonWriter& member(std::string_view name, const T& v) { return key(name).value(v); }

    // The document so far, followed by a newline once every container is closed.
    std::string str() const;

  private:
    void beforeValue();
    std::string out_;
    std::vector<bool> first_; // per open container: no element written yet
    bool afterKey_ = false;
};

std::string jsonEscape(std::string_view utf8);

} // namespace velkaro::cli
