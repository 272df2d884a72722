// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout_node.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace velkaro::ui {

namespace {

// Bounds that keep a hostile file from exhausting the stack or memory while being read.
constexpr int kMaxDepth = 128;
// Counts elements over the layout and its includes. An <Include> itself is not counted, but the
// root it brings in is, even a <Window> that is dropped afterwards.
constexpr size_t kMaxNodes = 20000;
constexpr int kMaxIncludeDepth = 16;

// Holds the state of one parse. The counters run on through the includes and are not reset, so a
// Reader serves a single layout. Its methods return false on failure, with the reason in error.
struct Reader {
    std::string resourceRoot;
    std::vector<std::string> includeStack;
    size_t nodes = 0;
    std::string error;
    // What the layout and all its includes may read together: an include counts each time it is
    // included, so a fragment included a thousand times is refused, not read a thousand times.
    size_t bytesLeft = kLayoutByteBudget;
    // Opening and closing tags, comments: a few per element allowed.
    size_t tagsLeft = 4 * kMaxNodes;

    // Keeps the first message, which names the file where the trouble began. The constant false
    // lets callers report and leave in one statement.
    bool fail(const std::string& file, const std::string& what) {
        if (error.empty()) error = file + ": " + what;
        return false;
    }

    // The file must lie inside the resource folder, links followed: an include names a layout of
    // ours, never a file elsewhere.
    bool insideResources(const std::filesystem::path& relative, std::filesystem::path& full) {
        namespace fs = std::filesystem;
        if (relative.empty() || relative.is_absolute()) return false;
        // Refuses ".." before the disk is touched. Links can still lead out of the folder, which
        // the canonical paths below reveal.
        for (const fs::path& part : relative)
            if (part == "..") return false;
        std::error_code ec;
        const fs::path root =
            fs::canonical(resourceRoot.empty() ? fs::path(".") : fs::path(resourceRoot), ec);
        if (ec) return false;
        full = fs::canonical(root / relative, ec);
        if (ec) return false;
        const auto mismatch = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
        return mismatch.first == root.end();
    }

    // The parser builds every element before the node bound sees one; a file of tiny elements
    // would take many times its size. Each element needs a '<', so counting them bounds that.
    bool fewEnoughTags(std::string_view bytes) {
        const size_t tags = size_t(std::count(bytes.begin(), bytes.end(), '<'));
        if (tags > tagsLeft) return false;
        // What is taken here stays taken for later includes. The budget starts at 4 * 20000 =
        // 80000, and <a></a> costs two.
        tagsLeft -= tags;
        return true;
    }

    bool loadDocument(pugi::xml_document& doc, const std::string& relativePath) {
        namespace fs = std::filesystem;
        fs::path full;
        if (!insideResources(fs::path(relativePath), full)) {
            std::error_code ec;
            // insideResources also fails for a file that does not exist, as canonical needs an
            // existing path. This only picks the message: a plain relative path with nothing
            // behind it is "not found", the rest is "not inside".
            if (!fs::exists(fs::path(resourceRoot) / relativePath, ec) &&
                !fs::path(relativePath).is_absolute() && relativePath.find("..") == std::string::npos)
                return fail(relativePath, "file not found");
            return fail(relativePath, "not a file inside the resource folder");
        }
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) return fail(relativePath, "file not found");
        const auto size = fs::file_size(full, ec);
        if (ec) return fail(relativePath, "cannot be read");
        if (size > bytesLeft)
            return fail(relativePath,
                        "the layout and its includes exceed " + std::to_string(kLayoutByteBudget) + " bytes");
        // Read with the limit, not the size seen above: the file may grow in between.
        std::string bytes;
        {
            std::ifstream in(full, std::ios::binary);
            if (!in) return fail(relativePath, "cannot be read");
            // The one extra byte shows growth: for a size of 100 the buffer holds 101, and if 101
            // bytes arrive the file is refused. If fewer arrive, the text is cut to what was read.
            bytes.resize(size_t(size) + 1);
            in.read(bytes.data(), std::streamsize(bytes.size()));
            bytes.resize(size_t(in.gcount()));
        }
        if (bytes.size() > size) return fail(relativePath, "changed while it was read");
        // Cannot wrap: the bytes read are at most size, and size was at most bytesLeft.
        bytesLeft -= bytes.size();
        if (!fewEnoughTags(bytes)) return fail(relativePath, "too many elements");
        const auto result =
            doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) return fail(relativePath, std::string("not well-formed XML: ") + result.description());
        return true;
    }

    // Copies one element and its subtree into out, replacing each <Include> child by what it
    // brings. When it fails, out is left half filled, and the callers drop it.
    bool convert(const pugi::xml_node& xml, LayoutNode& out, const std::string& file, int depth) {
        if (depth > kMaxDepth) return fail(file, "elements nested too deeply");
        if (++nodes > kMaxNodes) return fail(file, "too many elements");
        out.kind = xml.name();
        out.file = file;
        // emplace keeps the first of two attributes with the same name: a='1' a='2' reads as 1.
        // pugixml does not refuse such a duplicate itself.
        for (const auto& a : xml.attributes())
            out.attributes.emplace(a.name(), a.value());
        for (const auto& child : xml.children()) {
            // Text between the elements is dropped; values come from attributes alone.
            if (child.type() != pugi::node_element) continue;
            if (std::string_view(child.name()) == "Include") {
                if (!include(child, out, file, depth)) return false;
                continue;
            }
            LayoutNode node;
            if (!convert(child, node, file, depth + 1)) return false;
            out.children.push_back(std::move(node));
        }
        return true;
    }

    // The included file's root stands for itself when it is a control, or for its children when
    // it is a <Window> (a fragment wrapped so that it can also be opened on its own).
    bool include(const pugi::xml_node& xml, LayoutNode& parent, const std::string& file, int depth) {
        // pugixml gives an empty string for a missing attribute, so a missing and an empty source
        // are refused alike.
        const std::string source = xml.attribute("source").value();
        if (source.empty()) return fail(file, "<Include> without source");
        // The stack holds the files being read right now, not all that were ever read. The same
        // fragment may therefore be included twice side by side, while a file that leads back to
        // itself is refused.
        if (std::find(includeStack.begin(), includeStack.end(), source) != includeStack.end())
            return fail(file, "<Include source=\"" + source + "\"> includes itself");
        // The layout itself takes the first entry, so 15 includes can be nested within one another
        // and the 16th is refused.
        if (static_cast<int>(includeStack.size()) >= kMaxIncludeDepth)
            return fail(file, "includes nested too deeply");
        pugi::xml_document doc;
        if (!loadDocument(doc, source)) return false;
        const pugi::xml_node root = doc.document_element();
        if (!root) return fail(source, "no root element");
        includeStack.push_back(source);
        LayoutNode node;
        // The depth runs on across the include, so kMaxDepth bounds the joined tree and not each
        // file by itself.
        const bool ok = convert(root, node, source, depth + 1);
        includeStack.pop_back();
        if (!ok) return false;
        if (node.kind == "Window") {
            // The children take the place of the <Include>, in order; the attributes of the
            // <Window> are not carried over.
            for (auto& c : node.children)
                parent.children.push_back(std::move(c));
        } else {
            parent.children.push_back(std::move(node));
        }
        return true;
    }

    LayoutParseResult finish(const pugi::xml_document& doc, const std::string& name) {
        LayoutParseResult result;
        const pugi::xml_node root = doc.document_element();
        if (!root) {
            result.error = name + ": no root element";
            return result;
        }
        auto node = std::make_shared<LayoutNode>();
        // With the layout's own name on the stack, an include that names it again is recognised at
        // once.
        includeStack.push_back(name);
        if (!convert(root, *node, name, 0)) {
            // The half-filled node is dropped here; root stays null, which makes the result test
            // as false.
            result.error = error;
            return result;
        }
        result.root = std::move(node);
        return result;
    }
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// The map's transparent comparison finds a string_view without building a string. The pointer
// leads into this node and is valid only as long as the attribute stays there.
const std::string* LayoutNode::attribute(std::string_view name) const {
    const auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

std::string LayoutNode::value(std::string_view name, std::string_view fallback) const {
    const auto* v = attribute(name);
    return v ? *v : std::string(fallback);
}

bool LayoutNode::flag(std::string_view name, bool fallback) const {
    const auto* v = attribute(name);
    // The fallback serves twice: for a missing attribute and for text that is not a boolean.
    return v ? parseBool(*v, fallback) : fallback;
}

int LayoutNode::integer(std::string_view name, int fallback) const {
    const auto* v = attribute(name);
    if (!v) return fallback;
    // With a count of 1, only the text before the first comma is read: "12" and "12,7" both give
    // 12, while "12px" gives the fallback.
    const auto ints = parseInts(*v, 1);
    return ints ? (*ints)[0] : fallback;
}

LayoutParseResult parseLayoutFile(const std::string& resourceRoot, const std::string& relativePath) {
    // The two budgets are not listed, so they start at their default values.
    Reader reader{resourceRoot, {}, 0, {}};
    pugi::xml_document doc;
    if (!reader.loadDocument(doc, relativePath)) return LayoutParseResult{nullptr, reader.error};
    return reader.finish(doc, relativePath);
}

LayoutParseResult parseLayoutString(std::string_view xml, const std::string& resourceRoot,
                                    const std::string& nameForErrors) {
    Reader reader{resourceRoot, {}, 0, {}};
    // Has to come before the subtraction below, which would wrap around for a larger text.
    if (xml.size() > kLayoutByteBudget)
        return LayoutParseResult{nullptr, nameForErrors + ": larger than " +
                                              std::to_string(kLayoutByteBudget) + " bytes"};
    reader.bytesLeft -= xml.size();
    if (!reader.fewEnoughTags(xml)) return LayoutParseResult{nullptr, nameForErrors + ": too many elements"};
    pugi::xml_document doc;
    const auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        return LayoutParseResult{nullptr, nameForErrors + ": not well-formed XML: " + result.description()};
    return reader.finish(doc, nameForErrors);
}

std::optional<uint32_t> parseColor(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // "#12G456" is refused only because end falls short of the text's end.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Six digits carry no alpha, so it is filled in: #336699 becomes 0xFF336699. With eight, the
    // first two are the alpha: #80336699 stays 0x80336699.
    if (text.size() == 6) value |= 0xFF000000u;
    return value;
}

// Takes the first count numbers, with blanks allowed around them. For a count of 4, "1, 2,3,4"
// gives all four, "1,2" ends early and gives nothing, and "1,,3,4" fails at the empty part. Text
// after the last number needed is not looked at, so "1,2,3,4,x" passes.
std::optional<std::vector<int>> parseInts(std::string_view text, size_t count) {
    std::vector<int> out;
    text = trim(text);
    while (out.size() < count) {
        const size_t comma = text.find(',');
        const std::string_view part = trim(text.substr(0, comma));
        int v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        out.push_back(v);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

bool parseBool(std::string_view text, bool fallback) {
    text = trim(text);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    // Other spellings, such as "True" or "yes", and empty text end here.
    return fallback;
}

ImageRef parseImageRef(std::string_view text) {
    ImageRef image;
    text = trim(text);
    // Without both an equals sign and a quote the text is taken as a path, so a file name with '='
    // in it still works.
    if (text.find('=') == std::string_view::npos || text.find('\'') == std::string_view::npos) {
        image.file = std::string(text);
        return image;
    }
    // key='value' pairs separated by blanks
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t eq = text.find('=', i);
        // Here and below, a malformed piece ends the reading without an error, and the pairs
        // before it count. With res='a.png' dest='0,0 the file is a.png, and dest stays unset
        // because its closing quote is missing.
        if (eq == std::string_view::npos) break;
        const std::string_view key = trim(text.substr(i, eq - i));
        size_t open = eq + 1;
        while (open < text.size() && text[open] == ' ')
            ++open;
        if (open >= text.size() || text[open] != '\'') break;
        const size_t close = text.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        // The value runs from quote to quote, so blanks and '=' inside it are kept as they are.
        const std::string_view val = text.substr(open + 1, close - open - 1);
        // Both keys set the same field, and a later pair overwrites an earlier one. Lists that are
        // not four numbers leave their field unset, and unknown keys are passed over.
        if (key == "res" || key == "file")
            image.file = std::string(val);
        else if (key == "dest")
            image.dest = parseInts(val, 4);
        else if (key == "source")
            image.source = parseInts(val, 4);
        else if (key == "corner")
            image.corner = parseInts(val, 4);
        i = close + 1;
    }
    return image;
}

} // namespace velkaro::ui
