// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the main window a user can operate tells a screen reader what it is, and is
// found by its layout name.

#include "page_fixture.h"

#include <QWidget>

namespace velkaro::test {
namespace {

class PageAccessibility : public PageFixture {};

void collect(ui::Control* c, std::vector<ui::Control*>& out) {
    if (c == nullptr) return;
    out.push_back(c);
    for (ui::Control* child : c->children())
        collect(child, out);
}

TEST_F(PageAccessibility, EveryOperableControlHasItsNameAndSomethingToSay) {
    h::makeEveryPart(window());
    std::vector<ui::Control*> all;
    collect(window().manager().root(), all);
    const QStringList operable = {QStringLiteral("Button"),   QStringLiteral("Option"),
                                  QStringLiteral("CheckBox"), QStringLiteral("Slider"),
                                  QStringLiteral("Edit"),     QStringLiteral("RichEdit"),
                                  QStringLiteral("Combo"),    QStringLiteral("List")};
    int checked = 0;
    for (ui::Control* c : all) {
        if (c->name().isEmpty() || !operable.contains(c->kind())) continue;
        ++checked;
        EXPECT_EQ(c->widget()->objectName(), c->name());
        EXPECT_FALSE(c->widget()->accessibleName().isEmpty()) << qPrintable(c->name()) << " says nothing";
    }
    EXPECT_GT(checked, 100) << "the page's controls were not all found";
}

} // namespace
} // namespace velkaro::test
