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

  private:
    Control* build(const LayoutNode& node);
    Control* make(const LayoutNode& node);
    bool buildChildren(Control* c, const LayoutNode& node);
    PaintManager* manager_;
    WindowBase* creator_;
    QString error_;
};

// Runs finishBuild over a built subtree, children first in document order.
void finishBuildTree(Control* control);

} // namespace velkaro::ui
