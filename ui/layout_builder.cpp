// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout_builder.h"

#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/paint_manager.h"
#include "ui/window_base.h"

#include <memory>

namespace velkaro::ui {

namespace {

// Turns a tree of LayoutNode into controls. A control is made, gets its attributes and is then
// filled, with child controls if it is a container or with rows if it is a Combo or List. A
// failure leaves its message in error_ and travels up as null or false, and build destroys what
// was made so far. A container that starts hidden can keep a copy of its node and make its
// children later. finishBuildTree is a separate pass over the tree once it stands.
QString where(const LayoutNode& n) {
    return QString::fromStdString(n.file + ": <" + n.kind + ">");
}

// Attributes that decide how the others read go first.
constexpr const char* kFirst[] = {"name", "class", "font", "textkey", "tooltipkey", "min", "max", "style"};

void applyAll(Control* c, const LayoutNode& node) {
    for (const char* a : kFirst)
        if (const auto* v = node.attribute(a)) c->applyAttribute(a, *v);
    // The map hands out its keys sorted by name, so the order in the layout file is lost here. An
    // attribute that has to be applied before another needs a place in kFirst.
    for (const auto& [key, value] : node.attributes) {
        bool done = false;
        for (const char* a : kFirst)
            done = done || key == a;
        if (!done) c->applyAttribute(key, value);
    }
}

// The kinds the layer makes itself, and what each may hold: controls (containers), <Item> rows
// (Combo), <ListItem> rows (List) or nothing.
struct KnownKind {
    const char* name;
    Control* (*make)(const LayoutNode& node);
    const char* rowKind; // the kind of row it holds, or null
    bool holdsControls;
};

// The row kinds named here must match the ones buildChildren tests for. If they differ,
// buildsWithoutFail could approve a deferred build that then stops halfway, with nobody to report
// it to.
constexpr KnownKind kKnownKinds[] = {
    {"Control", [](const LayoutNode&) -> Control* { return new Box; }, nullptr, false},
    {"Label", [](const LayoutNode&) -> Control* { return new Label; }, nullptr, false},
    {"Button", [](const LayoutNode&) -> Control* { return new Button; }, nullptr, false},
    {"Option", [](const LayoutNode&) -> Control* { return new Option; }, nullptr, false},
    {"CheckBox", [](const LayoutNode&) -> Control* { return new CheckBox; }, nullptr, false},
    {"Slider", [](const LayoutNode&) -> Control* { return new Slider; }, nullptr, false},
    {"Progress", [](const LayoutNode&) -> Control* { return new Progress; }, nullptr, false},
    {"Edit", [](const LayoutNode&) -> Control* { return new Edit; }, nullptr, false},
    {"RichEdit", [](const LayoutNode&) -> Control* { return new RichEdit; }, nullptr, false},
    {"Combo", [](const LayoutNode&) -> Control* { return new Combo; }, "Item", false},
    {"List", [](const LayoutNode&) -> Control* { return new List; }, "ListItem", false},
    {"ColorPalette", [](const LayoutNode&) -> Control* { return new ColorPalette; }, nullptr, false},
    {"TabLayout", [](const LayoutNode&) -> Control* { return new TabLayout; }, nullptr, true},
    {"VerticalLayout",
     [](const LayoutNode& node) -> Control* {
         // "scroll" is read here because the container takes it at construction, before applyAll
         // runs.
         return new Container(QStringLiteral("VerticalLayout"), Container::Axis::Vertical,
                              node.flag("scroll"));
     },
     nullptr, true},
    {"HorizontalLayout",
     [](const LayoutNode& node) -> Control* {
         return new Container(QStringLiteral("HorizontalLayout"), Container::Axis::Horizontal,
                              node.flag("scroll"));
     },
     nullptr, true},
};

const KnownKind* knownKind(const std::string& kind) {
    for (const KnownKind& k : kKnownKinds)
        if (kind == k.name) return &k;
    return nullptr;
}

Control* makeKnown(const LayoutNode& node) {
    const KnownKind* k = knownKind(node.kind);
    return k ? k->make(node) : nullptr;
}

// Whether the layer builds node and everything under it without a creator's kinds and without an
// error of placement.
bool buildsWithoutFail(const LayoutNode& node) {
    const KnownKind* k = knownKind(node.kind);
    if (!k) return false;
    for (const auto& child : node.children) {
        if (k->holdsControls) {
            if (!buildsWithoutFail(child)) return false;
        } else if (!k->rowKind || child.kind != k->rowKind) {
            // The row's own children are not examined, as buildChildren does not read them either.
            return false;
        }
    }
    return true;
}

void destroyUnplaced(Control* c) {
    if (c && c->widget()) delete c->widget();
}

} // namespace

Control* LayoutBuilder::buildControl(const LayoutNode& node, bool finish) {
    // Clearing first makes error() speak of this call alone, not of an earlier failed one.
    error_.clear();
    Control* c = build(node);
    if (c && finish) finishBuildTree(c);
    return c;
}

Control* LayoutBuilder::build(const LayoutNode& node) {
    Control* c = make(node);
    if (!c) return nullptr;
    if (!buildChildren(c, node)) {
        destroyUnplaced(c);
        return nullptr;
    }
    return c;
}

Control* LayoutBuilder::make(const LayoutNode& node) {
    Control* c = makeKnown(node);
    // The creator is asked only after the table, so it cannot replace a kind the layer knows.
    if (!c && creator_) c = creator_->CreateControl(QString::fromStdString(node.kind));
    if (!c) {
        error_ = where(node) + QStringLiteral(" is not a kind of control");
        return nullptr;
    }
    c->setManager(manager_);
    applyAll(c, node);
    return c;
}

// Top down: each control joins its parent before its own children are made, so Qt gives every
// widget its style once, instead of again for each container that a finished subtree moved into.
bool LayoutBuilder::buildChildren(Control* c, const LayoutNode& node) {
    // The type of the control decides here, not the element name, so a creator's control that
    // derives from Container can hold children too.
    auto* container = qobject_cast<Container*>(c);
    auto* combo = qobject_cast<Combo*>(c);
    auto* list = qobject_cast<List*>(c);
    for (const auto& child : node.children) {
        if (container) {
            // Once placed, a child belongs to c's widget tree, which the caller destroys on failure.
            Control* made = make(child);
            if (!made) return false;
            container->add(made);
            // make has already applied the child's attributes, so its visibility is the one the
            // layout asks for.
            if (defers(made, child)) {
                // The new builder has deferral off, so hidden containers further down are made
                // together with this one. It copies the manager and creator pointers, which must
                // still be valid when the container is first shown.
                LayoutBuilder later(manager_, creator_);
                // The cast holds because defers accepts only VerticalLayout and HorizontalLayout,
                // and buildsWithoutFail has found them in the table, where both are made as
                // Container. The lambda owns a copy of the node, since the parsed layout may be
                // gone by the time it runs.
                static_cast<Container*>(made)->deferChildren(
                    [later, node = std::make_shared<const LayoutNode>(child)](Container& part) mutable {
                        // Checked when deferred: this cannot fail.
                        later.buildChildren(&part, *node);
                        for (Control* each : part.children())
                            finishBuildTree(each);
                    });
                continue;
            }
            if (!buildChildren(made, child)) return false;
        } else if (combo && child.kind == "Item") {
            combo->addItem(QString::fromStdString(child.value("text")), child.flag("textkey"));
        } else if (list && child.kind == "ListItem") {
            // A "height" that is missing or not a number is passed on as -1.
            list->addTextItem(QString::fromStdString(child.value("text")), child.integer("height", -1),
                              child.flag("textkey"));
        } else {
            error_ = where(child) + QStringLiteral(" cannot sit inside <") + c->kind() + QStringLiteral(">");
            return false;
        }
    }
    return true;
}

bool LayoutBuilder::defers(Control* made, const LayoutNode& node) const {
    // The cheap tests come first; the walk through the whole subtree is made only for a hidden
    // container that has children.
    if (!deferHidden_ || made->isVisible() || node.children.empty()) return false;
    if (node.kind != "VerticalLayout" && node.kind != "HorizontalLayout") return false;
    return buildsWithoutFail(node);
}

void finishBuildTree(Control* control) {
    if (!control) return;
    // A deferred container has no children yet at this point, so only its own finishBuild runs.
    // Its children get theirs in the lambda that makes them.
    for (Control* child : control->children())
        finishBuildTree(child);
    control->finishBuild();
}

} // namespace velkaro::ui
