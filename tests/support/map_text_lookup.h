// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TextLookup over a plain map, for tests and benchmarks of the layers that take their texts from a
// lookup.

#include "texts/text_lookup.h"
#include "texts/utf16.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace velkaro {

class MapTextLookup : public TextLookup {
  public:
    MapTextLookup() = default;
    explicit MapTextLookup(std::map<std::string, std::u16string, std::less<>> texts)
        : texts_(std::move(texts)) {}

    void set(std::string key, std::u16string value) { texts_[std::move(key)] = std::move(value); }

    std::u16string text(std::string_view key) const override {
        const auto it = texts_.find(key);
        return it != texts_.end() ? it->second : utf8ToUtf16(key);
    }

  private:
    std::map<std::string, std::u16string, std::less<>> texts_;
};

} // namespace velkaro
