// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a layout without building it: the named controls and menu items it holds, with their kinds.
// Used by the checks over the layout files; creates no widget and needs no display.

#include "ui/layout_node.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkaro::ui {

struct LayoutEntry {
    std::string name;
    std::string kind; // element name: "Button", "Option", "MenuItem", ...
    bool operator==(const LayoutEntry&) const = default;
};

struct LayoutOutline {
    bool ok = false;
    std::string error;
    std::string rootKind;             // "Window", "Menu" or a container kind (list rows)
    std::vector<LayoutEntry> entries; // document order, includes inserted

    // The kind of the first entry with that name, empty when there is none.
    std::string kindOf(std::string_view name) const;
};

LayoutOutline loadLayoutOutline(const std::string& resourceRoot, const std::string& relativePath);
LayoutOutline outlineOf(const LayoutNode& root);

// The element names the builder knows.
bool isControlKind(std::string_view kind);
bool isContainerKind(std::string_view kind);
bool isMenuKind(std::string_view kind);
// Checks the structure of a whole layout: root, kinds, and which children each kind may hold.
// Returns an empty string when the layout is sound.
std::string validateLayout(const LayoutNode& root);

} // namespace velkaro::ui
