// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/language_file.h"

#include "texts/utf16.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <utility>

namespace velkaro {

namespace {

bool collectTexts(const pugi::xml_document& document,
                  std::map<std::string, std::u16string, std::less<>>& out) {
    // The parser tolerates several top-level elements; a well-formed file has exactly one.
    int elements = 0;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) ++elements;
    }
    const pugi::xml_node root = document.document_element();
    if (elements != 1 || std::strcmp(root.name(), "texts") != 0) return false;
    for (const pugi::xml_node node : root.children("text")) {
        const pugi::xml_attribute key = node.attribute("key");
        if (!key) continue;
        out.emplace(key.value(), utf8ToUtf16(node.text().get()));
    }
    return true;
}

} // namespace

// Far above any real language file; keeps a wrong path from pulling a huge file into memory.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

bool LanguageFile::loadFile(const std::string& path) {
    // Read here rather than by the parser, which trusts the size a folder or device reports.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileSize) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string contents(static_cast<size_t>(size), '\0');
    in.read(contents.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return false;
    return loadFromString(contents);
}

bool LanguageFile::loadFromString(std::string_view xml) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) return false;
    std::map<std::string, std::u16string, std::less<>> loaded;
    if (!collectTexts(document, loaded)) return false;
    texts_ = std::move(loaded);
    return true;
}

std::u16string LanguageFile::text(std::string_view key) const {
    const auto it = texts_.find(key);
    return it != texts_.end() ? it->second : utf8ToUtf16(key);
}

bool LanguageFile::contains(std::string_view key) const {
    return texts_.find(key) != texts_.end();
}

} // namespace velkaro
