// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_reader.h"
#include "support/test_paths.h"

#include <cstring>
#include <set>

namespace velkaro::restest {

// Turns a layout file into a Layout that the tests can search. loadLayout() parses the file below
// resourceRoot() and records its root, then walk() goes down the tree, appends elements in
// document order and replaces each Include by the content of the named file. Parsed documents are
// owned by the Layout, and the nodes are light handles into them, so a node may be used only while
// its Layout lives. Failures do not throw; they leave a text in error.
std::string resourceRoot() {
    return test_paths::source("res/");
}

// The static list makes the returned reference valid for the rest of the run.
const std::vector<std::string>& programLayouts() {
    static const std::vector<std::string> files = {
        "main.xml",
        "msg.xml",
        "DpiColorDialog.xml",
        "traymenu.xml",
        "MS/MS_2/ms_2_menu.xml",
        "MS/MS_2/ms_2_macropage.xml",
        "MS/MS_2/profilename.xml",
        "MS/MS_2/selectmacro.xml",
        "shortcut.xml",
        "keylistitem.xml",
    };
    return files;
}

namespace {

// Adds the descendants of node, not node itself. The root of an included file is therefore left
// out of elements and named, and its children take the place of the Include.
void walk(Layout& layout, pugi::xml_node node, std::set<std::string>& including, int depth) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "Include") == 0) {
            const std::string source = child.attribute("source").value();
            // including holds the files open on the current path, starting with the layout itself,
            // so a file that includes itself is caught at once. The depth grows per include, not
            // per nested element.
            if (depth > 8 || including.count(source) != 0) {
                layout.error = "include loop at " + source;
                return;
            }
            auto doc = std::make_unique<pugi::xml_document>();
            const pugi::xml_parse_result parsed = doc->load_file((resourceRoot() + source).c_str());
            if (!parsed) {
                layout.error = source + ": " + parsed.description();
                return;
            }
            const pugi::xml_node included = doc->document_element();
            // Moving the unique_ptr leaves the document where it is on the heap, so the handle
            // taken above stays valid.
            layout.documents.push_back(std::move(doc));
            including.insert(source);
            walk(layout, included, including, depth + 1);
            // Taken out again once its content is done, so the same file may be included twice
            // side by side; just nesting it in itself is an error.
            including.erase(source);
            continue;
        }
        layout.elements.push_back(child);
        const char* name = child.attribute("name").value();
        // emplace() does not replace an existing entry, which is why the first element of a name
        // wins.
        if (*name != '\0') layout.named.emplace(name, child);
        walk(layout, child, including, depth);
    }
}

} // namespace

Layout loadLayout(const std::string& relativePath) {
    Layout layout;
    layout.file = relativePath;
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = doc->load_file((resourceRoot() + relativePath).c_str());
    if (!parsed) {
        layout.error = relativePath + ": " + parsed.description();
        return layout;
    }
    layout.root = doc->document_element();
    layout.documents.push_back(std::move(doc));
    // walk() starts with the children, so the root has to be entered here, and first, to keep
    // document order.
    layout.elements.push_back(layout.root);
    if (*layout.root.attribute("name").value() != '\0') {
        layout.named.emplace(layout.root.attribute("name").value(), layout.root);
    }
    std::set<std::string> including{relativePath};
    walk(layout, layout.root, including, 0);
    return layout;
}

// Exact and case-sensitive. A missing attribute reads as an empty string in pugixml and so counts
// as false.
bool attrTrue(pugi::xml_node node, const char* name) {
    return std::strcmp(node.attribute(name).value(), "true") == 0;
}

// Visible is the default: a missing attribute, or any value other than "false", counts as visible.
bool isVisible(pugi::xml_node node) {
    return std::strcmp(node.attribute("visible").value(), "false") != 0;
}

// Climbs from the parent, so a node is not inside itself. The climb ends at the top of the
// document that holds the node.
bool isInside(pugi::xml_node node, pugi::xml_node ancestor) {
    for (pugi::xml_node p = node.parent(); p; p = p.parent()) {
        if (p == ancestor) return true;
    }
    return false;
}

// Starts at the node itself, and the closest attribute wins even when its value is empty. The
// result is empty if no element up to the top has one.
std::string nearestVirtualWindow(pugi::xml_node node) {
    for (pugi::xml_node p = node; p; p = p.parent()) {
        const pugi::xml_attribute v = p.attribute("virtualwnd");
        if (v) return v.value();
    }
    return {};
}

} // namespace velkaro::restest
