// SPDX-License-Identifier: GPL-3.0-or-later
// Reading layout files: structure, includes, attribute forms, and the outline of names and kinds.

#include "ui/layout_node.h"
#include "ui/layout_outline.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <QFile>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velkaro::ui::test {
namespace {

// Feeds layout XML to the readers and checks the outline, the errors and the attribute values that
// come back. The fixture's tests write their files into a temporary resource folder, and names and
// includes are looked up from that folder. Results carry their own success flag and error text, so
// refusals are matched by a part of the message. Later tests cover size, depth and path limits,
// then the value parsers without files. The last test builds real windows from damaged copies of
// the project's layouts, using a fixed random sequence so a failure can be repeated.
class LayoutFileTest : public ::testing::Test {
  protected:
    TempResources res_;
};

// Entries come in document order, with the content of an include standing where the Include
// element stood. The unnamed Control and the Item of the Combo leave no entry, and the Window
// appears as rootKind alone.
TEST_F(LayoutFileTest, OutlineListsNamesAndKindsThroughIncludes) {
    res_.write("part.xml",
               R"(<Window><HorizontalLayout name="row"><Slider name="s"/></HorizontalLayout></Window>)");
    res_.write("sub/item.xml", R"(<VerticalLayout name="item"><Label name="key"/></VerticalLayout>)");
    res_.write("main.xml", R"(<Window size="10,10"><VerticalLayout name="root">
        <Button name="b"/><Include source="part.xml"/><Include source="sub/item.xml"/>
        <Combo name="c"><Item text="x"/></Combo><Control/>
      </VerticalLayout></Window>)");
    const auto o = loadLayoutOutline(res_.path().toStdString(), "main.xml");
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.rootKind, "Window");
    const std::vector<LayoutEntry> expected{{"root", "VerticalLayout"},
                                            {"b", "Button"},
                                            {"row", "HorizontalLayout"},
                                            {"s", "Slider"},
                                            {"item", "VerticalLayout"},
                                            {"key", "Label"},
                                            {"c", "Combo"}};
    // The comparison is ordered, so "row" and "s" from part.xml must fall between "b" and "item".
    EXPECT_EQ(o.entries, expected);
    EXPECT_EQ(o.kindOf("s"), "Slider");
    // An unknown name gives an empty kind, not an error.
    EXPECT_EQ(o.kindOf("missing"), "");
}

TEST_F(LayoutFileTest, MenuOutlineListsItemsOfGroupsAndSubmenus) {
    res_.write("menu.xml", R"(<Menu><MenuGroup text="g" textkey="true">
        <MenuItem name="ms_2_click" text="left_click_text" textkey="true"/></MenuGroup>
        <MenuSeparator/><MenuItem name="more"><MenuItem name="ms_2_volume_up"/></MenuItem>
        <MenuItem name="exit"/></Menu>)");
    const auto o = loadLayoutOutline(res_.path().toStdString(), "menu.xml");
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.rootKind, "Menu");
    EXPECT_EQ(o.kindOf("ms_2_click"), "MenuItem");
    EXPECT_EQ(o.kindOf("ms_2_volume_up"), "MenuItem");
    // The four are ms_2_click, more, ms_2_volume_up and exit. The group and the separator have no
    // name and add nothing, while a submenu parent counts as well as its child.
    EXPECT_EQ(o.entries.size(), 4u);
}

TEST_F(LayoutFileTest, MalformedLayoutsAreErrors) {
    struct Case {
        const char* what;
        std::string xml;
        // A fragment to look for in the error, so the rest of the wording may change freely.
        const char* errorPart;
    };
    // The binary case passes its length because the literal starts with a zero byte: without the
    // 12 (3 bytes, 8 for the tag, 1 more) the string would end up empty and merely repeat the
    // empty file case.
    const std::vector<Case> cases{
        {"not XML", "<Window><VerticalLayout>", "not well-formed"},
        {"empty file", "", "not well-formed"},
        {"unknown kind", "<Window><VerticalLayout><Gadget/></VerticalLayout></Window>", "Gadget"},
        {"two roots in window", "<Window><Control/><Control/></Window>", "exactly one"},
        {"child of a label", "<Window><Label><Button/></Label></Window>", "holds no children"},
        {"wrong combo child", "<Window><Combo><Button/></Combo></Window>", "only <Item>"},
        {"unknown root", "<Dialog/>", "not a layout root"},
        {"include loop", "<Window><VerticalLayout><Include source=\"bad.xml\"/></VerticalLayout></Window>",
         "includes itself"},
        {"missing include",
         "<Window><VerticalLayout><Include source=\"none.xml\"/></VerticalLayout></Window>",
         "file not found"},
        {"include without source", "<Window><VerticalLayout><Include/></VerticalLayout></Window>",
         "without source"},
        {"menu with a button", "<Menu><Button/></Menu>", "not a menu entry"},
        {"binary", std::string("\x00\xff\xfe<Window>\x01", 12), "not well-formed"},
    };
    for (const auto& c : cases) {
        // The name matters: the include loop case refers to bad.xml, which is the very file being
        // written here.
        res_.write("bad.xml", c.xml);
        const auto o = loadLayoutOutline(res_.path().toStdString(), "bad.xml");
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_NE(o.error.find(c.errorPart), std::string::npos) << c.what << ": " << o.error;
        // A failed load must not hand back the entries gathered before the error, such as those
        // ahead of a missing include.
        EXPECT_TRUE(o.entries.empty()) << c.what;
    }
    EXPECT_FALSE(loadLayoutOutline(res_.path().toStdString(), "does_not_exist.xml").ok);
}

// The reader has to stop at a depth limit of its own, since one nested call per level could use up
// the stack.
TEST_F(LayoutFileTest, DeepNestingIsAnErrorNotAStackOverflow) {
    std::string xml = "<Window>";
    for (int i = 0; i < 5000; ++i)
        xml += "<VerticalLayout>";
    // Closing all 5000 levels keeps the text well-formed, so depth is what the reader has to
    // object to.
    for (int i = 0; i < 5000; ++i)
        xml += "</VerticalLayout>";
    xml += "</Window>";
    const auto parsed = parseLayoutString(xml, res_.path().toStdString());
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.error.find("nested too deeply"), std::string::npos);
}

// Three ways to make a small input costly: a huge file, one fragment included many times, and a
// flood of tiny elements. The error text is checked in each, because the last two layouts also
// break other rules, such as the single child of a window.
TEST_F(LayoutFileTest, ALayoutAndItsIncludesAreReadWithinOneBudget) {
    const std::string root = res_.path().toStdString();
    // A 1 GB layout (sparse: nothing is written) is refused before it is read.
    { std::ofstream(root + "huge.xml") << "<Window>"; }
    // The stream above sits in its own block so that it is flushed and closed before the file
    // grows to 1,073,741,824 bytes.
    std::filesystem::resize_file(root + "huge.xml", 1ull << 30);
    const auto huge = parseLayoutFile(root, "huge.xml");
    EXPECT_FALSE(huge);
    EXPECT_NE(huge.error.find("exceed"), std::string::npos) << huge.error;

    // A 1 MB fragment included a thousand times by a small layout: 1 GB if each were read.
    res_.write("fragment.xml", "<Control name=\"f\" text=\"" + std::string(1 << 20, 'x') + "\"/>");
    // The including file itself is only about 32 KB (1000 times 32 characters), so a limit on
    // single files would let it through. The bytes have to be added up over all includes of one
    // parse.
    std::string bomb = "<Window>";
    for (int i = 0; i < 1000; ++i)
        bomb += "<Include source=\"fragment.xml\"/>";
    bomb += "</Window>";
    res_.write("bomb.xml", bomb);
    const auto included = parseLayoutFile(root, "bomb.xml");
    EXPECT_FALSE(included);
    EXPECT_NE(included.error.find("exceed"), std::string::npos) << included.error;
    // The count starts afresh with each parse: this one succeeds although the parse before it ran
    // out of budget.
    EXPECT_TRUE(parseLayoutString("<Window><Include source=\"fragment.xml\"/></Window>", root))
        << "one include of it is fine";

    // Elements many times smaller than what the parser makes of them.
    std::string tiny = "<Window>";
    // 200000 elements of 4 bytes make about 800 KB, less than the 1 MB fragment accepted above.
    // The byte budget therefore cannot catch this, and elements need a limit of their own.
    for (int i = 0; i < 200000; ++i)
        tiny += "<a/>";
    tiny += "</Window>";
    res_.write("tiny.xml", tiny);
    const auto many = parseLayoutFile(root, "tiny.xml");
    EXPECT_FALSE(many);
    EXPECT_NE(many.error.find("too many elements"), std::string::npos) << many.error;
}

// The check concerns where a path really leads, not how it is spelled: link.xml looks like a plain
// name in the folder, yet its target lies outside.
TEST_F(LayoutFileTest, AnIncludeNamesAFileInsideTheResourceFolderOnly) {
    const std::string root = res_.path().toStdString();
    // The folder path already ends in a separator, so this file lands beside the temporary folder
    // and the test has to remove it itself.
    const std::string outside = root + "../velkaro-layout-outside.xml";
    { std::ofstream(outside) << "<Control name=\"outside\"/>"; }
    std::filesystem::create_symlink(outside, root + "link.xml");
    // In order: an absolute path, a step to the parent, a link leading out, and a path that enters
    // a subfolder and then climbs two levels. The test creates neither sub nor x.xml, so the last
    // one must be refused for its place before its existence is looked at.
    for (const std::string source :
         {"/etc/passwd", "../velkaro-layout-outside.xml", "link.xml", "sub/../../x.xml"}) {
        const auto parsed = parseLayoutString("<Window><Include source=\"" + source + "\"/></Window>", root);
        EXPECT_FALSE(parsed) << source;
        EXPECT_NE(parsed.error.find("not a file inside the resource folder"), std::string::npos)
            << parsed.error;
    }
    std::filesystem::remove(outside);
    // A name that stays inside the folder but has no file gets the other message, so the two
    // failures can be told apart.
    const auto missing = parseLayoutString(R"(<Window><Include source="nowhere.xml"/></Window>)", root);
    EXPECT_NE(missing.error.find("file not found"), std::string::npos) << missing.error;
}

TEST(LayoutValues, ColoursIntsAndFlags) {
    EXPECT_EQ(parseColor("#FF16181D"), 0xFF16181Du);
    // Six digits are taken as opaque: FF is put in front as alpha, giving 0xFF2EC4B6. Eight digits
    // carry their own alpha.
    EXPECT_EQ(parseColor("#2EC4B6"), 0xFF2EC4B6u);
    EXPECT_EQ(parseColor(" #00000000 "), 0u);
    // "#-1234567" has the right eight characters after the hash, so a length check alone would let
    // it pass to a number parser that accepts a sign.
    for (const char* bad : {"", "16181D", "#GG0000", "#123", "#FF16181D0", "#-1234567"})
        EXPECT_FALSE(parseColor(bad).has_value()) << bad;
    // Spaces around the numbers are ignored, but the count must match exactly: three numbers where
    // four are wanted give no value instead of a shorter list.
    EXPECT_EQ(parseInts("8, 8,8 ,8", 4), (std::vector<int>{8, 8, 8, 8}));
    EXPECT_EQ(parseInts("-5", 1), std::vector<int>{-5});
    EXPECT_FALSE(parseInts("1,2,3", 4).has_value());
    EXPECT_FALSE(parseInts("1,x", 2).has_value());
    // Too large for a 32-bit int (at most 2147483647), so it is refused and not wrapped or cut.
    EXPECT_FALSE(parseInts("99999999999", 1).has_value());
    // The second argument is the fallback for text that is neither true nor false. The first two
    // calls pass the opposite fallback to show that recognised text wins over it.
    EXPECT_TRUE(parseBool("true", false));
    EXPECT_FALSE(parseBool("false", true));
    EXPECT_TRUE(parseBool("maybe", true));
}

TEST(LayoutValues, ImageAttributeForms) {
    // Text without the res='...' form is taken whole as the file name, and the optional rectangles
    // stay unset.
    const ImageRef plain = parseImageRef("skins/min.png");
    EXPECT_EQ(plain.file, "skins/min.png");
    EXPECT_FALSE(plain.dest.has_value());

    const ImageRef step = parseImageRef("res='skins/mouse.png' dest='2,2,28,28'");
    EXPECT_EQ(step.file, "skins/mouse.png");
    ASSERT_TRUE(step.dest.has_value());
    EXPECT_EQ(*step.dest, (std::vector<int>{2, 2, 28, 28}));

    const ImageRef full = parseImageRef("res='a.png' source='0,0,10,10' corner='2,2,2,2' dest='5,6,21,24'");
    EXPECT_EQ(full.file, "a.png");
    EXPECT_EQ(*full.source, (std::vector<int>{0, 0, 10, 10}));
    EXPECT_EQ(*full.corner, (std::vector<int>{2, 2, 2, 2}));

    // Broken forms read what they can and never fail hard.
    EXPECT_EQ(parseImageRef("res='unterminated").file, "");
    // A rectangle needs four numbers. With two, dest is left unset as if it had not been given.
    EXPECT_FALSE(parseImageRef("res='x.png' dest='1,2'").dest.has_value());
    EXPECT_TRUE(parseImageRef("").empty());
}

} // namespace
} // namespace velkaro::ui::test

namespace velkaro::ui::test {
namespace {

class RecordingBuild : public WindowTest {};

// Damaged copies of a real layout: each either builds or is refused, and nothing crashes.
TEST_F(RecordingBuild, DamagedLayoutsNeverCrash) {
    // Each file comes with its number of rounds, 150 and 40. A round writes a damaged copy and
    // tries to build a window from it.
    for (const auto& [file, rounds] : {std::pair<const char*, int>{"msg.xml", 150}, {"main.xml", 40}}) {
        SCOPED_TRACE(file);
        QFile original(projectResources() + file);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const std::string source = original.readAll().toStdString();
        ASSERT_FALSE(source.empty());
        // The seed is set anew for each file, so every run makes the same damage and one file's
        // rounds do not depend on the other's.
        uint32_t seed = 12345;
        auto next = [&seed] {
            // Unsigned arithmetic wraps at 2^32 by definition, which this generator relies on. The
            // low bits of such a sequence repeat quickly, so the lowest eight are dropped before
            // use.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        // These aim at particular weak spots. The Include names test.xml, the name the damaged
        // copy is saved under, so it makes the layout include itself.
        const char* inserts[] = {"<",
                                 ">",
                                 "\"",
                                 "/>",
                                 "<Include source=\"test.xml\"/>",
                                 "width=\"99999999\"",
                                 "size=\"100000,100000\"",
                                 "\xff\xfe",
                                 "<Combo><Item/></Combo>",
                                 "&bogus;"};
        int built = 0;
        for (int round = 0; round < rounds; ++round) {
            std::string xml = source;
            const int edits = 1 + static_cast<int>(next() % 4);
            for (int e = 0; e < edits; ++e) {
                // The remainder needs a text that is not empty, which the check at the end of each
                // edit keeps true. The result is always a valid index.
                const size_t at = next() % xml.size();
                switch (next() % 3) {
                case 0:
                    // Takes out 1 to 12 bytes. Near the end the count may reach past the text, and
                    // std::string then erases just what is left.
                    xml.erase(at, 1 + next() % 12);
                    break;
                case 1:
                    xml.insert(at, inserts[next() % std::size(inserts)]);
                    break;
                default:
                    xml[at] = static_cast<char>(next() & 0xFF);
                    break;
                }
                // An erase can take the last bytes. Without this the next edit would divide by a
                // size of zero.
                if (xml.empty()) xml = "<";
            }
            resources_.write("test.xml", xml);
            RecordingWindow w("test.xml");
            if (w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 800)) {
                ++built;
                // A window that builds must still keep to a sane width, even when a size of 100000
                // was inserted.
                EXPECT_LE(w.windowRect().width(), 8192);
            } else {
                // A refused layout has to say why, so a silent failure counts as an error here.
                EXPECT_FALSE(w.lastError().isEmpty());
            }
            (void)loadLayoutOutline(resources_.path().toStdString(), "test.xml");
        }
        testing::processEvents();
        EXPECT_GT(built, 0); // some damage leaves a usable layout
    }
}

} // namespace
} // namespace velkaro::ui::test
