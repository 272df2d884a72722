// SPDX-License-Identifier: GPL-3.0-or-later
// What the program relies on beyond the names: option groups, rows inside their containers,
// slider ranges that hold the profile's values, section toggles, combo items, tab pages, images.

#include "layout_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velkaro::restest {
namespace {

// Loads layouts through loadLayout() and checks relations that a name lookup cannot show: shared
// groups, nesting, start states, numeric limits and image files. Most tests follow one pattern:
// find() fetches an element by name, an ASSERT makes sure it is there, and its attributes are
// compared with values the program depends on. For an unknown name find() returns a null node,
// whose attributes pugixml reads as empty, so it can be passed on without a crash. The nodes point
// into the Layout they came from, which must stay in scope while they are used. The Skin tests go
// on from the layouts to the image files on disk.
pugi::xml_node find(const Layout& layout, const std::string& name) {
    const auto it = layout.named.find(name);
    return it == layout.named.end() ? pugi::xml_node() : it->second;
}

std::string numbered(const char* pattern, int n) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, n);
    return buffer;
}

// count serves twice: it is the highest number put into the pattern, starting from 1, and the
// exact size the whole group must have.
struct Group {
    const char* file;
    const char* pattern;
    int count;
};

// The first option's group name sets the standard. The others must carry the same one, and no
// other element of the layout may share it, because the total is compared as well.
TEST(LayoutRules, EachChoiceIsOneOptionGroupOfItsOwn) {
    const Group groups[] = {
        {"main.xml", "ms_2_option_dpi_step_%d", 8},         {"main.xml", "ms_2_btn_prate_%d", 7},
        {"main.xml", "ms_2_option_lift_of_distance_%d", 2}, {"main.xml", "ms_2_option_ripple_control_%d", 2},
        {"main.xml", "ms_2_option_angle_snap_%d", 2},       {"main.xml", "ms_2_option_motion_sync_%d", 2},
        {"main.xml", "ms_2_option_wakeup_%d", 2},           {"main.xml", "option_device_%d", 20},
        {"MS/MS_2/selectmacro.xml", "repeat_%d", 3},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.pattern);
        const Layout layout = loadLayout(g.file);
        const pugi::xml_node first = find(layout, numbered(g.pattern, 1));
        ASSERT_TRUE(first);
        const std::string group = first.attribute("group").value();
        // Without this check an empty name would match every element that has no group attribute,
        // and the count below would mean nothing.
        ASSERT_FALSE(group.empty());
        int members = 0;
        for (pugi::xml_node node : layout.elements) {
            if (group == node.attribute("group").value()) ++members;
        }
        EXPECT_EQ(members, g.count) << "group " << group;
        for (int n = 2; n <= g.count; ++n) {
            // A missing option gives a null node and thus an empty group, which differs from the
            // non-empty name and is reported with its number.
            EXPECT_EQ(group, find(layout, numbered(g.pattern, n)).attribute("group").value()) << n;
        }
    }
}

// Hiding a container hides what it holds, so a row that slipped out of its container would stay on
// screen. The pairs chain: the brightness slider sits in its own container, which in turn sits in
// the lighting section.
TEST(LayoutRules, RowsSitInsideTheContainersThePanelsHide) {
    struct Pair {
        const char* file;
        const char* control;
        const char* container;
    };
    const Pair pairs[] = {
        {"main.xml", "ms_2_slider_brightness", "ms_2_ver_brightness"},
        {"main.xml", "ms_2_slider_breathspeed", "ms_2_ver_breathspeed"},
        {"main.xml", "ms_2_btn_light_color", "ms_2_hor_light_color"},
        {"main.xml", "ms_2_ver_brightness", "ms_2_ver_light"},
        {"main.xml", "ms_2_btn_prate_5", "ms_2_ver_prate"},
        {"main.xml", "ms_2_slider_key_debounce", "ms_2_hor_key_debounce"},
        {"main.xml", "ms_2_slider_sleep_timer", "ms_2_ver_power_setting"},
        {"main.xml", "ms_2_slider_light_off", "ms_2_ver_power_setting"},
        {"main.xml", "ms_2_option_lift_of_distance_1", "ms_2_hor_lift_of_distance"},
        {"main.xml", "ms_2_option_ripple_control_1", "ms_2_hor_ripple_control"},
        {"main.xml", "ms_2_option_angle_snap_1", "ms_2_hor_angle_snap"},
        {"main.xml", "ms_2_option_motion_sync_1", "ms_2_hor_motion_sync"},
        {"main.xml", "ms_2_option_wakeup_2", "ms_2_hor_wakeup"},
        {"main.xml", "ms_2_slider_dpi_8", "ms_2_ver_dpi"},
        {"main.xml", "ms_2_list_profile", "ms_2_ver_profile"},
        {"main.xml", "ms_2_btn_key_1", "ms_2_hor_button"},
        {"main.xml", "ms_2_btn_key_18", "ms_2_hor_button"},
        {"main.xml", "ms_2_ver_dpi", "ms_2_ver_setting"},
        {"main.xml", "ms_2_ver_mouse_attribute", "ms_2_ver_setting"},
        {"main.xml", "ms_2_hor_wakeup", "ms_2_ver_setting"},
        {"MS/MS_2/selectmacro.xml", "edit_loop_time", "hor_loop_time"},
        {"MS/MS_2/ms_2_macropage.xml", "ms_2_macro_key1_btn", "ms_2_macro_mouse_event_tab"},
        {"MS/MS_2/ms_2_macropage.xml", "ms_2_macro_key5_btn", "ms_2_macro_mouse_event_tab"},
        {"MS/MS_2/ms_2_macropage.xml", "ms_2_macro_action_edit", "ms_2_macro_action_edit_tab"},
        {"MS/MS_2/ms_2_macropage.xml", "ms_2_macro_mouse_action_combo", "ms_2_macro_action_edit_tab"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.control) + " in " + p.container);
        // Control and container are taken from the same Layout. Two separate loads give different
        // nodes for the same element, and isInside() would then find no match.
        const Layout layout = loadLayout(p.file);
        const pugi::xml_node control = find(layout, p.control);
        const pugi::xml_node container = find(layout, p.container);
        ASSERT_TRUE(control);
        ASSERT_TRUE(container);
        // Any depth of nesting will do; the container need not be the direct parent.
        EXPECT_TRUE(isInside(control, container));
    }
    // The settings sections scroll as one column, which is not inside any of them.
    const Layout main = loadLayout("main.xml");
    EXPECT_EQ(std::string(find(main, "ms_2_ver_setting").attribute("scroll").value()), "true");
}

// Splits the controls by the nearest virtualwnd value on or above them: those with the "ms_2_"
// prefix must give MS_2_Page, the window's own buttons must give none.
TEST(LayoutRules, PageControlsNotifyThePageAndWindowButtonsTheWindow) {
    const Layout main = loadLayout("main.xml");
    const std::vector<std::string> kinds = {"Button", "Option",   "CheckBox", "Slider",
                                            "Edit",   "RichEdit", "Combo",    "List"};
    int pageControls = 0;
    for (pugi::xml_node node : main.elements) {
        const std::string name = node.attribute("name").value();
        if (name.rfind("ms_2_", 0) != 0) continue;
        // Labels, layouts and other kinds outside the list are skipped, so their place in the tree
        // is not judged here.
        if (std::find(kinds.begin(), kinds.end(), node.name()) == kinds.end()) continue;
        ++pageControls;
        EXPECT_EQ(nearestVirtualWindow(node), "MS_2_Page") << name;
    }
    // Keeps the loop from passing without having tested much, for example after a failed load or a
    // changed prefix.
    EXPECT_GT(pageControls, 100);
    for (const char* name : {"min_btn", "exit_btn", "option_device_1", "option_device_2"}) {
        EXPECT_EQ(nearestVirtualWindow(find(main, name)), "") << name;
    }
}

// The boundary is n > 12: key 12 must have neither mark, and key 13 must have both, a class
// containing "readonly" and enabled="false". Either mark without the other fails.
TEST(LayoutRules, OnlyTheFirstTwelveKeysLookAssignable) {
    const Layout main = loadLayout("main.xml");
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        const pugi::xml_node key = find(main, numbered("ms_2_btn_key_%d", n));
        ASSERT_TRUE(key);
        const std::string cls = key.attribute("class").value();
        const bool readOnly = cls.find("readonly") != std::string::npos;
        EXPECT_EQ(readOnly, n > 12);
        EXPECT_EQ(std::string(key.attribute("enabled").value()) == "false", n > 12);
    }
}

// The check box and its section hold their start state in two separate attributes. If they
// differed, the first click would set the box to the state the section is already in.
TEST(LayoutRules, SectionsStartAsTheirCheckBoxesSay) {
    const char* const pairs[][2] = {
        {"ms_2_check_button", "ms_2_hor_button"},
        {"ms_2_check_profile", "ms_2_ver_profile"},
        {"ms_2_check_power", "ms_2_ver_power"},
        {"ms_2_check_dpi", "ms_2_ver_dpi"},
        {"ms_2_check_light", "ms_2_ver_light"},
        {"ms_2_check_prate", "ms_2_ver_prate"},
        {"ms_2_check_mouse_attribute", "ms_2_ver_mouse_attribute"},
        {"ms_2_check_power_setting", "ms_2_ver_power_setting"},
        {"ms_2_check_lift_of_distance", "ms_2_hor_lift_of_distance"},
        {"ms_2_check_key_debounce", "ms_2_hor_key_debounce"},
        {"ms_2_check_ripple_control", "ms_2_hor_ripple_control"},
        {"ms_2_check_angle_snap", "ms_2_hor_angle_snap"},
        {"ms_2_check_motion_sync", "ms_2_hor_motion_sync"},
        {"ms_2_check_wakeup", "ms_2_hor_wakeup"},
    };
    const Layout main = loadLayout("main.xml");
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        const pugi::xml_node check = find(main, pair[0]);
        const pugi::xml_node section = find(main, pair[1]);
        ASSERT_TRUE(check);
        ASSERT_TRUE(section);
        // The defaults of the two helpers differ: without attributes a box reads as unselected and
        // a section as visible, so such a pair fails. An open section needs selected="true", a
        // closed one visible="false".
        EXPECT_EQ(attrTrue(check, "selected"), isVisible(section));
        // A header that hides its own section could never open it again.
        EXPECT_FALSE(isInside(check, section));
    }
}

// The fallback stands in for a missing attribute only. One that is present but not a number gives
// 0, the default of as_int().
int intAttr(pugi::xml_node node, const char* name, int fallback) {
    const pugi::xml_attribute a = node.attribute(name);
    return a ? a.as_int() : fallback;
}

TEST(LayoutRules, SliderRangesHoldTheProfileValues) {
    // Default value of each field, and the values a user must be able to reach.
    struct Range {
        const char* slider;
        // The slider's minimum may not lie above the first value, nor its maximum below the
        // second. Where both are equal, the range just has to contain that one value.
        int mustReachLow;
        int mustReachHigh;
    };
    const Range ranges[] = {
        {"ms_2_slider_brightness", 8, 8},    // default, and the value sent for most effects
        {"ms_2_slider_breathspeed", 6, 6},   // default
        {"ms_2_slider_sleep_timer", 10, 10}, // default
        {"ms_2_slider_light_off", 1, 1},     // default (half units)
        {"ms_2_slider_key_debounce", 4, 4},  // default, 8 ms
    };
    const Layout main = loadLayout("main.xml");
    for (int n = 1; n <= 8; ++n) {
        const pugi::xml_node slider = find(main, numbered("ms_2_slider_dpi_%d", n));
        ASSERT_TRUE(slider);
        // Typed DPI entries are clamped to 50..26000, stored in steps of 50: 1..520.
        EXPECT_EQ(intAttr(slider, "min", -1), 1) << n;
        // 26000 / 50 is 520, and the lowest entry, 50 / 50, is 1. The fallback of -1 equals
        // neither limit, so a missing attribute fails too.
        EXPECT_EQ(intAttr(slider, "max", -1), 520) << n;
        const pugi::xml_node edit = find(main, numbered("ms_2_edit_dpi_%d", n));
        // With the fallback of 0 an edit field that states no maxchar fails.
        EXPECT_GE(intAttr(edit, "maxchar", 0), 5) << "26000 must fit";
    }
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.slider);
        const pugi::xml_node slider = find(main, r.slider);
        ASSERT_TRUE(slider);
        const int min = intAttr(slider, "min", -1);
        const int max = intAttr(slider, "max", -1);
        // Also catches a missing min, which reads as -1; a missing max fails in the next check,
        // since -1 is not above a valid min.
        EXPECT_GE(min, 0);
        EXPECT_LT(min, max);
        EXPECT_LE(min, r.mustReachLow);
        // For the sleep timer a range of 1 to 9 would fail here, because its default of 10 could
        // not be shown.
        EXPECT_GE(max, r.mustReachHigh);
        EXPECT_LE(max, 255) << "the reports carry one byte";
    }
}

TEST(LayoutRules, CombosTabsAndListsHaveTheirItems) {
    const Layout main = loadLayout("main.xml");
    const Layout macro = loadLayout("MS/MS_2/ms_2_macropage.xml");
    // Looks at direct children only. With a kind it counts the elements of that tag; with nullptr
    // it counts elements of any tag, which leaves out comments and text between them.
    const auto countChildren = [](pugi::xml_node node, const char* kind) {
        int n = 0;
        for (pugi::xml_node c : node.children()) {
            if (kind == nullptr ? c.type() == pugi::node_element : std::strcmp(c.name(), kind) == 0) ++n;
        }
        return n;
    };
    // Lighting effects 0..11 are item indices.
    EXPECT_EQ(countChildren(find(main, "ms_2_combo_light"), "Item"), 12);
    // Left, right, middle, forward, back.
    EXPECT_EQ(countChildren(find(macro, "ms_2_macro_mouse_action_combo"), "Item"), 5);
    // The pages of a tab layout are its child elements of whatever kind, hence nullptr. Here the
    // number must match exactly, while the device tab below may have more than three.
    EXPECT_EQ(countChildren(find(macro, "ms_2_macro_action_edit_tab"), nullptr), 3);
    EXPECT_GE(countChildren(find(main, "device_tab_switch"), nullptr), 3);
    EXPECT_EQ(intAttr(find(main, "ms_2_list_profile"), "itemheight", 22), 22);
    // The fallback decides what a missing attribute means. For the profile list above, 22 is the
    // expected value, so leaving itemheight out is fine; here 30 is expected, so leaving it out
    // fails.
    EXPECT_EQ(intAttr(find(macro, "ms_2_macro_action_list"), "itemheight", 22), 30);
    const Layout row = loadLayout("keylistitem.xml");
    ASSERT_TRUE(row.root);
    // Must equal the item height of the macro action list checked above. Changing the height of
    // the step row means changing both layouts and both numbers.
    EXPECT_EQ(intAttr(row.root, "height", 0), 30);
    const Layout name = loadLayout("MS/MS_2/profilename.xml");
    const int maxchar = intAttr(find(name, "edit_name"), "maxchar", 0);
    // A missing maxchar reads as 0 and fails here, so a length limit has to be written down in the
    // layout.
    EXPECT_GT(maxchar, 0);
    EXPECT_LE(maxchar, 99) << "a profile name holds 99 code units";
    const int macroName = intAttr(find(macro, "ms_2_macro_name_edit"), "maxchar", 0);
    EXPECT_GT(macroName, 0);
    EXPECT_LE(macroName, 23) << "a macro name holds 23 code units";
    const Layout select = loadLayout("MS/MS_2/selectmacro.xml");
    // Three characters are enough for 255, the upper end; the field length alone does not keep out
    // numbers from 256 to 999.
    EXPECT_EQ(intAttr(find(select, "edit_loop_time"), "maxchar", 0), 3) << "1..255";
}

TEST(LayoutRules, WindowsHaveTheSizesTheProgramPlacesThem) {
    // Compares the attribute as text, so even a space after the comma would fail. The temporary
    // Layout lives until the comparison is over; a pointer from value() kept beyond that would
    // dangle.
    EXPECT_STREQ(loadLayout("main.xml").root.attribute("size").value(), "800,572");
    // The colour dialog opens below its button at its layout's size: at least 250 x 200, with room
    // for its title strip and swatches large enough to hit.
    int w = 0, h = 0;
    // sscanf returns how many numbers it read, so 2 means that both width and height were there.
    // The ASSERT stops before unread zeros are compared.
    ASSERT_EQ(std::sscanf(loadLayout("DpiColorDialog.xml").root.attribute("size").value(), "%d,%d", &w, &h),
              2);
    EXPECT_GE(w, 250);
    EXPECT_GE(h, 200);
}

// Images named in attributes: plain paths and the res='...' form.
std::vector<std::string> imagesOf(pugi::xml_node node) {
    // Collects at most one path per attribute, in the order of the attribute list. The files are
    // not opened here, and a path used twice is returned twice.
    std::vector<std::string> files;
    for (const char* attribute : {"bkimage", "image", "icon", "selectedimage", "hotimage"}) {
        const std::string value = node.attribute(attribute).value();
        if (value.empty()) continue;
        const size_t start = value.find("res='");
        if (start == std::string::npos) {
            // Without the res='...' form the whole value is taken as the path.
            files.push_back(value);
            continue;
        }
        // The 5 is the length of "res='". In "res='skins/a.png' x" start is 0 and the closing
        // quote is at 16, so 11 characters from position 5 give skins/a.png. If the closing quote
        // is missing, the rest of the value is taken.
        const size_t end = value.find('\'', start + 5);
        files.push_back(
            value.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5));
    }
    return files;
}

// Paths in layouts are relative to the resource folder, whichever subfolder the layout itself is
// in.
TEST(Skin, EveryImageALayoutNamesExists) {
    int images = 0;
    for (const std::string& file : programLayouts()) {
        const Layout layout = loadLayout(file);
        for (pugi::xml_node node : layout.elements) {
            for (const std::string& image : imagesOf(node)) {
                ++images;
                EXPECT_TRUE(std::filesystem::is_regular_file(resourceRoot() + image))
                    << file << ": " << image;
                // SVG needs an image plugin that not every installation has.
                EXPECT_EQ(std::filesystem::path(image).extension(), ".png") << file << ": " << image;
            }
        }
    }
    // Makes sure that images were really found; a renamed attribute would otherwise leave the
    // loops with nothing to test.
    EXPECT_GT(images, 20);
}

// Reads width and height from the first 24 bytes without decoding the picture: 8 bytes of
// signature, 4 of chunk length, the name IHDR at 12, then width at 16 and height at 20.
std::array<uint32_t, 2> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A missing file or one shorter than 24 bytes leaves the stream in a failed state, so it gives
    // 0 x 0 just like a file of another format.
    if (!in || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) {
        return {0, 0};
    }
    const auto be = [&](int at) {
        // PNG stores numbers with the highest byte first: 00 00 01 00 gives 256. Each byte is
        // widened to uint32_t before the shift, because shifting a promoted int by 24 could run
        // into its sign bit.
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 |
               uint32_t(header[at + 3]);
    };
    return {be(16), be(20)};
}

// The step pictures may be larger than their rectangle but must keep its proportions, while the
// icons must have exactly the size in their file name.
TEST(Skin, StepPicturesAndProgramIconAreBitmapsOfTheirShape) {
    // The macro editor draws these into fixed rectangles: 26 x 26, 30 x 18 and 16 x 18.
    struct Picture {
        const char* file;
        uint32_t width;
        uint32_t height;
    };
    const Picture steps[] = {
        {"skins/mouse.png", 26, 26},
        {"skins/keyboard_key_action.png", 30, 18},
        {"skins/macro_key_up.png", 16, 18},
        {"skins/macro_key_down.png", 16, 18},
    };
    for (const Picture& p : steps) {
        const auto size = pngSize(resourceRoot() + p.file);
        // Must come before the shape check: 0 x 0 would satisfy it, as both products would be 0.
        ASSERT_NE(size[0], 0u) << p.file << " is not a PNG";
        // Compares the proportions by cross multiplication, which avoids rounding. A 60 x 36
        // picture for 30 x 18 gives 60 x 18 = 1080 and 36 x 30 = 1080, so it fits; 60 x 40 gives
        // 1200 on the right and fails.
        EXPECT_EQ(size[0] * p.height, size[1] * p.width) << p.file << " has the wrong shape";
        EXPECT_GE(size[0], p.width) << p.file;
    }
    for (uint32_t s : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string file = "skins/app_icon_" + std::to_string(s) + ".png";
        const auto size = pngSize(resourceRoot() + file);
        EXPECT_EQ(size[0], s) << file;
        EXPECT_EQ(size[1], s) << file;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(resourceRoot() + "skins/app_icon.svg"));
}

// Goes through skins and all its subfolders, so it also covers files that no layout names. The
// limit is 102400 bytes, and a file of exactly that size already fails.
TEST(Skin, ImagesStaySmall) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resourceRoot() + "skins")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_LT(entry.file_size(), 100u * 1024u) << entry.path();
    }
}

} // namespace
} // namespace velkaro::restest
