// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A layout file read into a tree of elements, with includes already inserted. Holds no widget, so
// tools and tests can read layouts without a display.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::ui {

struct LayoutNode {
    std::string kind; // element name
    std::map<std::string, std::string, std::less<>> attributes;
    std::vector<LayoutNode> children;
    std::string file; // the file the element came from, for error messages

    const std::string* attribute(std::string_view name) const;
    std::string value(std::string_view name, std::string_view fallback = {}) const;
    bool flag(std::string_view name, bool fallback = false) const;
    int integer(std::string_view name, int fallback) const;
};

struct LayoutParseResult {
    std::shared_ptr<const LayoutNode> root; // null on error
    std::string error;
    explicit operator bool() const { return root != nullptr; }
};

// What one layout reads with all its includes, each counted as often as it is included: the
// language file's bound, far above the program's own layouts (some 100 KB).
inline constexpr size_t kLayoutByteBudget = 16u << 20;

// Reads resourceRoot/relativePath. Include sources are relative to resourceRoot and must name a
// file inside it.
LayoutParseResult parseLayoutFile(const std::string& resourceRoot, const std::string& relativePath);
// Reads a layout held in memory; includes are read from resourceRoot.
LayoutParseResult parseLayoutString(std::string_view xml, const std::string& resourceRoot,
                                    const std::string& nameForErrors = "<memory>");

// Attribute value forms shared by the builder and the outline.
std::optional<uint32_t> parseColor(std::string_view text); // #AARRGGBB or #RRGGBB (opaque)
std::optional<std::vector<int>> parseInts(std::string_view text, size_t count); // "1,2,3,4"
bool parseBool(std::string_view text, bool fallback);

// An image attribute: a plain path or "res='x.png' dest='l,t,r,b' source='l,t,r,b' corner='l,t,r,b'".
struct ImageRef {
    std::string file;
    std::optional<std::vector<int>> dest;   // left, top, right, bottom inside the control
    std::optional<std::vector<int>> source; // part of the file
    std::optional<std::vector<int>> corner; // nine-patch edges
    bool empty() const { return file.empty(); }
};
ImageRef parseImageRef(std::string_view text);

} // namespace velkaro::ui
