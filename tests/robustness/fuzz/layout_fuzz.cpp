// SPDX-License-Identifier: GPL-3.0-or-later
// The layout reader (ui/layout_node): a layout in memory, whose includes come from a small resource
// folder of the run's own (a fragment, a control and a file that includes itself). A refused
// layout says why; an accepted one stays within the reader's bounds, and every attribute reads
// through the value parsers the builder uses.

#include "fuzz_support.h"

#include "ui/layout_node.h"

#include <string>
#include <string_view>

namespace {

using namespace velkaro;
using fuzz::check;

const std::string& resourceRoot() {
    static const std::string root = [] {
        const std::string folder = fuzz::freshFolder("layouts");
        auto put = [&](const char* name, std::string_view xml) {
            fuzz::writeFile(folder + name, reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
        };
        put("part.xml",
            "<Window><Label name=\"a\" text=\"x\"/><Button name=\"b\" bkcolor=\"#FF2EC4B6\"/></Window>");
        put("control.xml", "<Option name=\"o\" group=\"g\" selected=\"true\" pos=\"1,2,3,4\"/>");
        put("self.xml", "<Window><Include source=\"self.xml\"/></Window>");
        return folder;
    }();
    return root;
}

size_t walk(const ui::LayoutNode& node, int depth) {
    check(depth <= 128, "nesting within the reader's bounds");
    size_t count = 1;
    for (const auto& [name, value] : node.attributes) {
        (void)ui::parseColor(value);
        if (const auto four = ui::parseInts(value, 4)) check(four->size() == 4, "four numbers");
        (void)ui::parseBool(value, false);
        const ui::ImageRef image = ui::parseImageRef(value);
        if (image.dest) check(image.dest->size() == 4, "a destination of four numbers");
        (void)node.integer(name, 0);
        check(node.attribute(name) != nullptr, "an attribute read is found");
    }
    for (const ui::LayoutNode& child : node.children)
        count += walk(child, depth + 1);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const ui::LayoutParseResult r = ui::parseLayoutString(xml, resourceRoot(), "fuzz.xml");
    if (!r) {
        check(!r.error.empty(), "a refused layout says why");
        return 0;
    }
    check(walk(*r.root, 0) <= 20000, "no more elements than the reader allows");
    return 0;
}
