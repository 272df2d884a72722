// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds controls from a parsed layout.

#include "ui/layout_node.h"

#include <QString>

namespace velkaro::ui {

class Control;
class PaintManager;
class WindowBase;

class LayoutBuilder {
  public:
    // creator, when given, is asked (CreateControl) for kinds the layer does not know.
    LayoutBuilder(PaintManager* manager, WindowBase* creator) : manager_(manager), creator_(creator) {}
    // The control of node and everything under it; null with error() set when it cannot be built.
    // With finish unset the caller runs finishBuildTree itself, once the tree is in place.
    Control* buildControl(const LayoutNode& node, bool finish = true);
    QString error() const { return error_; }
    // A container the layout starts hidden gets its children only when it is first shown
    // (Container::deferChildren), when all of them are kinds the layer knows, placed where they
    // may sit, so that making them later cannot fail. What is made then is made whole.
    void deferHiddenContainers(bool defer) { deferHidden_ = defer; }

  private:
    Control* build(const LayoutNode& node);
    Control* make(const LayoutNode& node);
    bool buildChildren(Control* c, const LayoutNode& node);
    bool defers(Control* made, const LayoutNode& node) const;
    PaintManager* manager_;
    WindowBase* creator_;
    QString error_;
    bool deferHidden_ = false;
};

// Runs finishBuild over a built subtree, children first in document order.
void finishBuildTree(Control* control);

} // namespace velkaro::ui
