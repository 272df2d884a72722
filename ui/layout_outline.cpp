// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout_outline.h"

#include <array>

namespace velkaro::ui {

namespace {

// Checks a parsed layout tree against the rules of structure and, when it passes, lists its named
// elements. loadLayoutOutline parses a file and hands the root to outlineOf, which runs
// validateLayout first and collects names only from a tree without errors. validateLayout picks
// the check by the root's kind: menus have one set of rules, windows and bare containers another.
// Each check returns the first problem as text, and an empty string stands for success all the way
// up.
constexpr std::array kControlKinds{
    std::string_view("Control"),        std::string_view("Label"),
    std::string_view("Button"),         std::string_view("Option"),
    std::string_view("CheckBox"),       std::string_view("Slider"),
    std::string_view("Progress"),       std::string_view("Edit"),
    std::string_view("RichEdit"),       std::string_view("Combo"),
    std::string_view("List"),           std::string_view("TabLayout"),
    std::string_view("VerticalLayout"), std::string_view("HorizontalLayout"),
    std::string_view("ColorPalette"),
};

std::string where(const LayoutNode& n) {
    return n.file + ": <" + n.kind + ">";
}

// Checks a control and, inside containers, everything below it, depth first. Item and ListItem are
// not in the list of controls, so either one placed directly in a VerticalLayout is reported as
// not a kind of control.
std::string validateControl(const LayoutNode& n) {
    if (!isControlKind(n.kind)) return where(n) + " is not a kind of control";
    for (const auto& c : n.children) {
        if (isContainerKind(n.kind)) {
            if (auto e = validateControl(c); !e.empty()) return e;
        } else if (n.kind == "Combo") {
            if (c.kind != "Item") return where(c) + " inside <Combo>: only <Item> may be there";
        } else if (n.kind == "List") {
            if (c.kind != "ListItem") return where(c) + " inside <List>: only <ListItem> may be there";
        } else {
            return where(c) + " inside <" + n.kind + ">, which holds no children";
        }
    }
    return {};
}

std::string validateMenuEntries(const LayoutNode& n) {
    for (const auto& c : n.children) {
        if (c.kind == "MenuSeparator") continue;
        // A group is accepted directly under Menu; inside a MenuItem it falls through to the error
        // at the end.
        if (c.kind == "MenuGroup" && n.kind == "Menu") {
            for (const auto& item : c.children)
                if (item.kind != "MenuItem" && item.kind != "MenuSeparator")
                    return where(item) + " inside <MenuGroup>: only <MenuItem> may be there";
            // The loop above looked one level down; this call goes on into the submenus of the
            // group's items.
            if (auto e = validateMenuEntries(c); !e.empty()) return e;
            continue;
        }
        if (c.kind == "MenuItem") {
            if (auto e = validateMenuEntries(c); !e.empty()) return e;
            continue;
        }
        return where(c) + " inside <" + n.kind + ">: not a menu entry";
    }
    return {};
}

// Parents come before their children, and repeated names are all kept; kindOf then answers with
// the first.
void collect(const LayoutNode& n, std::vector<LayoutEntry>& out) {
    const std::string name = n.value("name");
    if (!name.empty()) out.push_back({name, n.kind});
    for (const auto& c : n.children)
        collect(c, out);
}

} // namespace

bool isControlKind(std::string_view kind) {
    for (auto k : kControlKinds)
        if (k == kind) return true;
    return false;
}

bool isContainerKind(std::string_view kind) {
    return kind == "VerticalLayout" || kind == "HorizontalLayout" || kind == "TabLayout";
}

bool isMenuKind(std::string_view kind) {
    return kind == "Menu" || kind == "MenuGroup" || kind == "MenuItem" || kind == "MenuSeparator";
}

std::string validateLayout(const LayoutNode& root) {
    if (root.kind == "Window") {
        if (root.children.size() != 1) return where(root) + " must hold exactly one root control";
        return validateControl(root.children.front());
    }
    if (root.kind == "Menu") return validateMenuEntries(root);
    if (isContainerKind(root.kind)) return validateControl(root);
    return where(root) + " is not a layout root (Window, Menu or a container)";
}

std::string LayoutOutline::kindOf(std::string_view name) const {
    for (const auto& e : entries)
        if (e.name == name) return e.kind;
    return {};
}

LayoutOutline outlineOf(const LayoutNode& root) {
    LayoutOutline outline;
    outline.rootKind = root.kind;
    // rootKind is filled in before the check, so a caller can read it from a rejected layout too,
    // where entries stays empty.
    outline.error = validateLayout(root);
    outline.ok = outline.error.empty();
    if (outline.ok) collect(root, outline.entries);
    return outline;
}

LayoutOutline loadLayoutOutline(const std::string& resourceRoot, const std::string& relativePath) {
    const auto parsed = parseLayoutFile(resourceRoot, relativePath);
    if (!parsed) {
        // ok keeps its default of false and rootKind stays empty, as there is no tree to read it
        // from.
        LayoutOutline outline;
        outline.error = parsed.error;
        return outline;
    }
    return outlineOf(*parsed.root);
}

} // namespace velkaro::ui
