// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessibility.h"

#include "ui/control_widgets.h"
#include "ui/controls.h"
#include "ui/list_control.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>

namespace velkaro::ui {

namespace {

// A drawn button: a push button, a radio button of an option group, a toggle button, a check box
// or an expandable section header, after what its control is.
class ButtonAccessible final : public QAccessibleWidget {
  public:
    // Gives the self-drawn widgets their accessibility interfaces. Qt asks the factory
    // controlAccessibility for a widget's interface, and it picks a class by the widget's type.
    // The interfaces keep no copy of a control's state: they go from the widget to its owner on
    // each query and fall back to plain defaults when there is none. Lists and rows are recognised
    // from the control tree, so a role can change after the interface was made. The factory has to
    // be installed first, which the Control constructor takes care of.
    explicit ButtonAccessible(ButtonWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QAccessible::Role role() const override {
        Control* c = owner();
        // An option without a group is not one of several exclusive choices, so it is announced as
        // a plain button, although state() still reports it as checkable.
        if (auto* option = qobject_cast<Option*>(c))
            return option->group().isEmpty() ? QAccessible::Button : QAccessible::RadioButton;
        if (auto* check = qobject_cast<CheckBox*>(c))
            return check->isSectionHeader() ? QAccessible::Button : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        Control* c = owner();
        if (auto* option = qobject_cast<Option*>(c)) {
            s.checkable = true;
            s.checked = option->isSelected();
        } else if (auto* check = qobject_cast<CheckBox*>(c)) {
            s.checkable = true;
            s.checked = check->isChecked();
            if (check->isSectionHeader()) {
                // For a section header checked means open, so one flag feeds both checked and
                // expanded.
                s.expandable = true;
                s.expanded = check->isChecked();
            }
        } else if (auto* button = qobject_cast<Button*>(c)) {
            s.hasPopup = button->opensMenu();
            s.defaultButton = button->isDefault();
        }
        if (auto* b = widget_(); b && b->isDown()) s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        return {primaryAction(), QAccessibleActionInterface::setFocusAction()};
    }

    void doAction(const QString& name) override {
        // Other names, such as the focus action offered above, are left to Qt's own handling.
        if (name != primaryAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        ButtonWidget* b = widget_();
        // Tested at the time of the request; the click itself comes later from the event loop, and
        // Qt drops the queued call if the button is destroyed before that.
        if (!b || !b->isEnabled()) return;
        // After the accessibility call has returned: the click may run a modal dialog.
        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    }

  private:
    ButtonWidget* widget_() const { return static_cast<ButtonWidget*>(widget()); }
    Control* owner() const { return widget_() ? widget_()->owner() : nullptr; }
    // actionNames() and doAction() both ask here, so the name offered is the name accepted: toggle
    // for a real check box, press for the rest, section headers included.
    QString primaryAction() const {
        auto* check = qobject_cast<CheckBox*>(owner());
        return check && !check->isSectionHeader() ? QAccessibleActionInterface::toggleAction()
                                                  : QAccessibleActionInterface::pressAction();
    }
};

// A progress bar or ring (the battery): its value is what a screen reader says of it.
class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit ProgressAccessible(ProgressWidget* w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Qt reaches the value methods only through this cast; without it the bar would have a
        // role but no value.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // The null checks here and below make a bar without an owner read as 0 in a range of 0 to 100.
    QVariant currentValue() const override { return progress() ? progress()->value() : 0; }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return progress() ? progress()->maxValue() : 100; }
    QVariant minimumValue() const override { return progress() ? progress()->minValue() : 0; }
    QVariant minimumStepSize() const override { return 1; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && progress()) return QString::number(progress()->value());
        return QAccessibleWidget::text(t);
    }

  private:
    Progress* progress() const {
        auto* w = static_cast<ProgressWidget*>(widget());
        return w ? w->owner() : nullptr;
    }
};

// A list is a list to a screen reader, its rows list items with the chosen one selected. Both
// are decided when asked: an interface may be made before its control is linked into the list.
List* listOf(const QWidget* w) {
    // A control is a QObject child of its widget, so looking at the direct children is enough.
    for (QObject* child : w->children())
        if (auto* list = qobject_cast<List*>(child); list && list->widget() == w) return list;
    return nullptr;
}

class ScrollAreaAccessible final : public QAccessibleWidget {
  public:
    explicit ScrollAreaAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
    QAccessible::Role role() const override {
        return listOf(widget()) ? QAccessible::List : QAccessible::Client;
    }
};

class SurfaceAccessible final : public QAccessibleWidget {
  public:
    explicit SurfaceAccessible(SurfaceWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
    QAccessible::Role role() const override { return row() ? QAccessible::ListItem : QAccessible::Client; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Control* r = row()) {
            s.selectable = true;
            s.selected = r->rowSelected();
            // parentControl() is not null here, because row() accepts only controls whose parent
            // is a List.
            QWidget* list = r->parentControl()->widget();
            // The selected row counts as focused while the list's widget holds the keyboard focus,
            // so a screen reader can follow the selection.
            s.focused = s.selected && list && list->hasFocus();
        }
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins; the row's text only stands in for an empty
        // one.
        if (t == QAccessible::Name && row() && widget()->accessibleName().isEmpty())
            return row()->shownText();
        return QAccessibleWidget::text(t);
    }

  private:
    Control* row() const {
        auto* s = static_cast<SurfaceWidget*>(widget());
        Control* owner = s ? s->owner() : nullptr;
        // The inner surface of a scrolling container has an owner too, but that owner's widget()
        // is the scroll area, so the comparison keeps it from passing as a row.
        return owner && owner->widget() == s && qobject_cast<List*>(owner->parentControl()) ? owner : nullptr;
    }
};

QAccessibleInterface* controlAccessibility(const QString&, QObject* object) {
    if (auto* b = qobject_cast<ButtonWidget*>(object)) return new ButtonAccessible(b);
    if (auto* s = qobject_cast<SurfaceWidget*>(object)) return new SurfaceAccessible(s);
    if (auto* p = qobject_cast<ProgressWidget*>(object)) return new ProgressAccessible(p);
    // Other scroll areas keep the interface Qt gives them, since a null result makes Qt look
    // further.
    if (auto* w = qobject_cast<QWidget*>(object); w && w->inherits("QScrollArea") && listOf(w))
        return new ScrollAreaAccessible(w);
    return nullptr;
}

} // namespace

void installControlAccessibility() {
    // The static's initialiser runs on the first call only, which matters because each Control
    // constructor calls this.
    static const bool installed = [] {
        QAccessible::installFactory(&controlAccessibility);
        return true;
    }();
    (void)installed;
}

} // namespace velkaro::ui
