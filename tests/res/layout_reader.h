// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small reader of the layout files for the checks in this folder: it parses a layout with pugixml,
// inserts included files and indexes the named elements. It builds nothing, so it runs in every build.

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace velkaro::restest {

std::string resourceRoot(); // the source tree's res/ folder, with a trailing '/'

struct Layout {
    std::string file;
    std::string error; // empty when the file and all its includes parsed
    std::vector<std::unique_ptr<pugi::xml_document>> documents; // the file first, then includes
    pugi::xml_node root;
    std::map<std::string, pugi::xml_node> named; // first element of each name
    std::vector<pugi::xml_node> elements;        // every element, document order, includes in place
};

Layout loadLayout(const std::string& relativePath);

// Attribute helpers.
bool attrTrue(pugi::xml_node node, const char* name);
bool isVisible(pugi::xml_node node); // visible="false" on the node itself counts
bool isInside(pugi::xml_node node, pugi::xml_node ancestor);
std::string nearestVirtualWindow(pugi::xml_node node);

// Layouts the program opens, relative to res/.
const std::vector<std::string>& programLayouts();

} // namespace velkaro::restest
