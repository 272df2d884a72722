// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language file res/lan.xml: <texts><text key="...">text</text>...</texts>, UTF-8.

#include "texts/text_lookup.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace velkaro {

class LanguageFile : public TextLookup {
  public:
    // Both loaders replace the texts only on success; a file that cannot be read or parsed leaves
    // the texts held before untouched. Elements other than <text> and <text> without a key are
    // skipped; when a key repeats, its first text counts.
    bool loadFile(const std::string& path);
    bool loadFromString(std::string_view xml);

    std::u16string text(std::string_view key) const override;
    bool contains(std::string_view key) const;
    size_t size() const { return texts_.size(); }

  private:
    std::map<std::string, std::u16string, std::less<>> texts_;
};

} // namespace velkaro
