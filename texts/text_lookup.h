// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Language key to text. Every visible text is a key looked up here; a missing key gives the key.

#include <string>
#include <string_view>

namespace velkaro {

class TextLookup {
  public:
    virtual ~TextLookup() = default;
    virtual std::u16string text(std::string_view key) const = 0;
};

} // namespace velkaro
